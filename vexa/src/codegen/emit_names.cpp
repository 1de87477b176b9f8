/*
 * emit_names.cpp - the naming rules of generated code: C types, operator
 * texts, value sizes, and how a symbol's name, value, argument form,
 * double form and indicator are written.
 */
#include <cstdio>
#include <cstring>

#include "codegen/emit.h"
#include "codegen/emit_internal.h"
#include "codegen/stmt/gen_loop_locals.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

// Decides how types, operators and symbols are spelled in generated C. The symbol writers build on
// each other: qved_genRawName gives the bare encoded name or literal, qved_genCName adds the
// prefix of the place where the variable lives, qved_genValue dereferences by-reference symbols,
// and qved_genArgument takes addresses where the runtime wants them. qved_genIndName runs beside
// them and writes the null indicator that belongs to a value. They read symbol flags and the state
// in comp, so the same symbol can be spelled differently inside a loop with locals, a wrapper or a
// global declaration.
bool isScalarType(uint32_t t)
{
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble) || t == VEXA_TypeDate ||
           t == VEXA_TypeTime || t == VEXA_TypeTimeStamp;
}

bool isStringType(uint32_t t)
{
    return (t >= VEXA_TypeYALDChar && t <= VEXA_TypeStringVar) ||
           (t >= VEXA_TypeYALDBinary && t <= VEXA_TypeBinaryVar);
}

// Values of these types are C structures, so runtime calls take their address, and a parameter of
// such a type is declared as a pointer.
bool isByAddressType(uint32_t t)
{
    return t == VEXA_TypeDec || t == VEXA_TypeNum || t == VEXA_TypeDate || t == VEXA_TypeTime ||
           t == VEXA_TypeTimeStamp;
}

// The string types already end in "*" here, which is why qved_genType adds one star fewer for
// them. A null result marks a type without a C spelling, for which qved_genType writes nothing.
const char *typeBase(uint32_t t)
{
    switch (t) {
    case VEXA_TypeTinyInt: return "QVTSTINYINT";
    case VEXA_TypeSmallInt: return "QVTSSMALLINT";
    case VEXA_TypeInt: return "QVTSINTEGER";
    case VEXA_TypeBigInt: return "QVTSBIGINT";
    case VEXA_TypeDec:
    case VEXA_TypeNum: return "decSext";
    case VEXA_TypeReal: return "QVTSREAL";
    case VEXA_TypeDouble: return "QVTSDOUBLE";
    case VEXA_TypeYALDChar:
    case VEXA_TypeYALDBinary: return "YALDString *";
    case VEXA_TypeCharString:
    case VEXA_TypeBinary: return "struct VEXAC_CHARSTRING *";
    case VEXA_TypeString: return "struct VEXAC_STRING *";
    case VEXA_TypeNone: return "void";
    case VEXA_TypeObj:
    case VEXA_TypeGCB: return "struct VEXAC_EXEC *";
    case VEXA_TypeFormat: return "struct VEXAC_FORMAT *";
    case VEXA_TypeDate: return "struct tagQVTS_DATE_STRUCT";
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp: return "struct tagQVTS_TIMESTAMP_STRUCT";
    case VEXA_TypeInd8: return "int8_t";
    case VEXA_TypeScoreData: return "struct parmdata";
    case VEXA_TypePackage: return "struct VEXAC_OBJ_EXEC *";
    case VEXA_TypeVarinfo: return "struct VEXA_VARINFO *";
    default: return nullptr;
    }
}

void put(comp *c, const char *text) { qved_genCode(c, int32_t(std::strlen(text)), text); }

bool isMissingLiteral(const Sym *s)
{
    return s && s->kind == VEXA_SymLiteral && qved_symIsMiss(s->name, s->namelen) != 0;
}

// A null literal is either the one shared symbol litNull or a literal tagged as null, so both have
// to be tested.
bool isNullLiteral(comp *c, const Sym *s)
{
    return s && (s == c->litNull || (s->kind == VEXA_SymLiteral && s->littag == VEXA_LIT_NULL));
}

// A literal's text may stand in the unit as it is only when it is a C
// number token; any other text is written as an escaped string literal.
bool isNumberToken(const QVChar *t, int32_t n)
{
    if (n <= 0) return false;
    int32_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // A sign alone is no number.
    if (i >= n) return false;
    for (; i < n; i++) {
        QVChar ch = t[i];
        // A later sign counts only right after an exponent letter: 1e-5 passes and 1-2 does not.
        // The look back at t[i - 1] stays in range because a sign at index 0 starts the scan at 1.
        bool ok = (ch >= '0' && ch <= '9') || ch == '.' || (ch >= 'a' && ch <= 'f') ||
                  (ch >= 'A' && ch <= 'F') || ch == 'x' || ch == 'X' || ch == 'l' || ch == 'L' ||
                  ch == 'u' || ch == 'U' ||
                  ((ch == '+' || ch == '-') && (t[i - 1] == 'e' || t[i - 1] == 'E'));
        if (!ok) return false;
    }
    return true;
}

// Encodes into nameBuf, which comp keeps and enlarges as needed, so the text there lasts only
// until the next name is encoded.
void encodedName(comp *c, Sym *s)
{
    size_t need = VEXA_ENCODED_NAME_SIZE(s->namelen);
    if (c->nameBufCap < need) {
        void *p = c->pool->ops->Realloc(c->pool, c->nameBuf, need, 0);
        if (!p) {
            qvedOutputErr(c->vexa, QV_NOMEM);
            // Control must not come back from this call, since the null pointer would otherwise be
            // stored as the buffer.
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
        c->nameBuf = static_cast<char *>(p);
        c->nameBufCap = need;
    }
    qved_encodeSymbolName(c->nameBuf, s);
    put(c, c->nameBuf);
}

void literalText(comp *c, Sym *s)
{
    // The predefined __THREADID is the name of the unit's thread-index
    // macro: every use is that name, which the macro prelude defines.
    if (s == c->threadId) {
        encodedName(c, s);
        return;
    }
    if (!isNumberToken(s->name, s->namelen)) {
        qved_genCString(c, s->name, s->namelen, 0);
        return;
    }
    const char *text = qved_transcode(c, s->name, s->namelen);
    int32_t len = int32_t(c->tcLen);
    if (s->type == VEXA_TypeDouble) {
        put(c, "((QVTSDOUBLE)(");
        qved_genCode(c, len, text);
        put(c, "))");
    } else if (s->type == VEXA_TypeBigInt) {
        // The LL suffix gives the constant a 64-bit type before the cast, so 5 becomes
        // ((QVTSBIGINT)(5LL)).
        put(c, "((QVTSBIGINT)(");
        qved_genCode(c, len, text);
        put(c, "LL))");
    } else if (s->name[0] == '+' || s->name[0] == '-') {
        // Parentheses keep the sign apart from an operator before it: a- followed by -5 reads
        // a-(-5) and not a--5.
        put(c, "(");
        qved_genCode(c, len, text);
        put(c, ")");
    } else {
        qved_genCode(c, len, text);
    }
}

void putDecimal(comp *c, int64_t v)
{
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    qved_genCode(c, n, buf);
}

} // namespace

extern "C" {

// The caller provides out with at least VEXA_ENCODED_NAME_SIZE(namelen) bytes. A name is copied
// unchanged only when the symbol is flagged as generated and the name also passes as a compiler
// name; any other goes through the encoder.
char *qved_encodeSymbolName(char *out, const Sym *s)
{
    if ((s->flags & VEXA_SYMF_GENERATED) && qved_isaCompilerName(s->name, s->namelen)) {
        for (int32_t i = 0; i < s->namelen; i++) out[i] = char(s->name[i]);
        out[s->namelen] = 0;
        return out;
    }
    return qved_encodeNameForCompiler(out, s->name, s->namelen);
}

const char *qved_opAsText(uint32_t op)
{
    switch (op) {
    // The unary signs carry a leading blank so that they cannot merge with a preceding + or - into
    // ++ or --.
    case VEXAC_ExprPlus: return " +";
    case VEXAC_ExprMinus: return " -";
    case VEXAC_ExprNot: return "!";
    case VEXAC_ExprAdd:
    case VEXAC_ExprSumAdd: return "+";
    case VEXAC_ExprSub:
    case VEXAC_ExprSumSub: return "-";
    case VEXAC_ExprMult: return "*";
    case VEXAC_ExprDiv: return "/";
    case VEXAC_ExprAsgn: return "=";
    case VEXAC_ExprGt: return ">";
    case VEXAC_ExprLt: return "<";
    case VEXAC_ExprLe: return "<=";
    case VEXAC_ExprGe: return ">=";
    case VEXAC_ExprNe: return "!=";
    case VEXAC_ExprEqEq: return "==";
    case VEXAC_ExprOr: return "||";
    case VEXAC_ExprAnd: return "&&";
    case VEXAC_ExprPlusPlus: return "++";
    case VEXAC_ExprMinusMinus: return "--";
    case VEXAC_ExprComma: return ",";
    case VEXAC_ExprDeref:
    case VEXAC_ExprSDeref: return "*";
    default: return nullptr;
    }
}

// Zero and -1 differ for callers: %L writes "0" for an object or varinfo, but nothing for a type
// without a known size. The sizes are literal numbers, not sizeof, so they have to be kept in step
// with the structures.
int32_t qved_typeByteSize(uint32_t type)
{
    switch (type) {
    case VEXA_TypeTinyInt: return 1;
    case VEXA_TypeSmallInt: return 2;
    case VEXA_TypeInt: return 4;
    case VEXA_TypeBigInt: return 8;
    case VEXA_TypeDec:
    case VEXA_TypeNum: return 24;
    case VEXA_TypeReal: return 4;
    case VEXA_TypeDouble: return 8;
    case VEXA_TypeDate: return 6;
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp: return 16;
    case VEXA_TypeInd8: return 1;
    case VEXA_TypeObj:
    case VEXA_TypeVarinfo: return 0;
    default: return -1;
    }
}

// These directives belong to a different formatter than GenByFormat, where for instance %p stands
// for a pointer and %a is unknown.
const char *FormatForType(uint32_t type)
{
    switch (type) {
    case VEXA_TypeTinyInt:
    case VEXA_TypeSmallInt:
    case VEXA_TypeInt: return "%d";
    case VEXA_TypeBigInt: return "%l";
    case VEXA_TypeDec:
    case VEXA_TypeNum: return "%o";
    case VEXA_TypeReal: return "%g";
    case VEXA_TypeDouble: return "%f";
    case VEXA_TypeYALDChar: return "%a";
    case VEXA_TypeCharString: return "%h";
    case VEXA_TypeString: return "%s";
    case VEXA_TypeDate: return "%p";
    case VEXA_TypeTime: return "%q";
    case VEXA_TypeTimeStamp: return "%r";
    case VEXA_TypeYALDBinary: return "%b";
    case VEXA_TypeBinary: return "%x";
    default: return "%%TYPE-ERROR%%";
    }
}

// Gives the suffix that follows QVTS_MISSING, ignoring case: both a and A yield _A. Any other
// character yields an empty suffix, which leaves the plain QVTS_MISSING.
const char *EncodeMissingIndicator(QVChar letter)
{
    static const char *const letters[26] = {
        "_A", "_B", "_C", "_D", "_E", "_F", "_G", "_H", "_I", "_J", "_K", "_L", "_M",
        "_N", "_O", "_P", "_Q", "_R", "_S", "_T", "_U", "_V", "_W", "_X", "_Y", "_Z"};
    if (letter >= 'a' && letter <= 'z') return letters[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return letters[letter - 'A'];
    if (letter == '_') return "_UNDERSCORE";
    return "";
}

int symIsaByref(const Sym *s) { return s && (s->flags & VEXA_SYMF_BYREF) ? 1 : 0; }

// Adds the stars that the symbol kind calls for: a double pointer gives QVTSDOUBLE*, a decimal
// parameter decSext*, and a pointer to a string type stays as typeBase spells it.
void qved_genType(comp *c, uint32_t type, uint32_t kind)
{
    const char *base = typeBase(type);
    if (!base) return;
    put(c, base);
    if (kind == VEXA_SymPointer) {
        if (!isStringType(type)) put(c, "*");
    } else if (kind == VEXA_SymPointerPointer) {
        put(c, isStringType(type) ? "*" : "**");
    } else if (kind == VEXA_SymParm) {
        if (isByAddressType(type)) put(c, "*");
    }
}

void qved_genRawName(comp *c, Sym *s)
{
    if (s->kind == VEXA_SymLiteral) {
        literalText(c, s);
        return;
    }
    encodedName(c, s);
}

// The order of the tests matters. A loop local replaces every other form, null and missing
// literals become 0 because their state travels in the indicator, and only then do the storage
// prefixes apply.
void qved_genCName(comp *c, Sym *s)
{
    if (c->loopLocals) {
        int32_t local = qved_loopLocalOf(c, s);
        if (local >= 0) {
            GenByFormat(c, "__lv%d", int(local));
            return;
        }
    }
    if (isMissingLiteral(s) || isNullLiteral(c, s)) {
        put(c, "0");
        return;
    }
    if (s->kind == VEXA_SymLiteral && isByAddressType(s->type) && s->info) {
        // Such a literal needs an address, which a bare constant lacks, so the symbol in info is
        // named instead.
        qved_genRawName(c, static_cast<Sym *>(s->info));
        return;
    }
    if (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM)) {
        if (!(c->flags & VEXAC_UDF_WRAPPER)) put(c, "_");
        qved_genRawName(c, s);
        return;
    }
    if (s->flags & VEXA_SYMF_SPILLED) put(c, "__spill->");
    if (s->flags & VEXA_SYMF_GLOBAL) {
        // While the globals themselves are being declared, the name stands without the structure
        // prefix that every later use needs.
        if (!(c->flags & VEXAC_GLOBALDEC)) {
            bool bound = (s->flags & VEXA_SYMF_NATIVEBIND) && isScalarType(s->type);
            put(c, bound ? "_nbpdv->" : "_gpdv->");
        }
        qved_genRawName(c, s);
        return;
    }
    qved_genRawName(c, s);
}

void qved_genValue(comp *c, Sym *s)
{
    // Strings and array parameters are pointers in C already, so their by-reference flag adds no
    // dereference.
    if (!(s->flags & VEXA_SYMF_BYREF) || isStringType(s->type) || s->kind == VEXA_SymParmArr) {
        qved_genCName(c, s);
        return;
    }
    put(c, s->kind == VEXA_SymPointerPointer ? "(**(" : "(*(");
    qved_genCName(c, s);
    put(c, "))");
}

void qved_genArgument(comp *c, Sym *s)
{
    if (isByAddressType(s->type)) {
        if (s->flags & VEXA_SYMF_RETPTR) {
            qved_genCName(c, s);
        } else {
            put(c, "&");
            // For a by-reference symbol this gives &(*(x)), which is the pointer itself.
            qved_genValue(c, s);
        }
        return;
    }
    qved_genValue(c, s);
}

void qved_genDoubleForm(comp *c, Sym *s)
{
    if (s->type == VEXA_TypeDec || s->type == VEXA_TypeNum) {
        // The conversion runs only when the indicator is not negative; a null decimal yields 0.
        // The arguments s, c, s feed %I, %H and %A in that order.
        GenByFormat(c, "(%I<0?0:_decsexttodouble(%H,_gcb,%A))", s, c, s);
        return;
    }
    put(c, "(QVTSDOUBLE)");
    qved_genValue(c, s);
}

// With storage set, the result must be a place that can be assigned; otherwise a constant may
// stand in for the indicator. The cases run from the most specific to the general name_ind, so a
// new case has to go before any that would also match it.
void qved_genIndName(comp *c, Sym *s, int storage)
{
    if (c->loopLocals) {
        int32_t local = qved_loopLocalOf(c, s);
        if (local >= 0) {
            // The variable that the loop records as present is known not to be null, so its
            // indicator can be read as a constant, the byte size of its type: 8 for a double.
            if (!storage && c->loopLocals->present == s)
                GenByFormat(c, "%d", int(qved_typeByteSize(s->type)));
            else
                GenByFormat(c, "__lv%d_ind", int(local));
            return;
        }
    }
    const char *base = s->type == VEXA_TypeDouble ? "_INDF" : "_IND";
    bool ansi = qved_pfTest(c->vexa, VEXA_PF_ANSIMODE);
    if (!storage && isMissingLiteral(s)) {
        if (s->type == VEXA_TypeDouble && !ansi) {
            put(c, "QVTS_MISSING");
            // A two-character missing literal carries its letter second, so .a gives
            // QVTS_MISSING_A, while a lone dot gives QVTS_MISSING.
            QVChar letter = s->namelen == 2 ? s->name[1] : 0;
            put(c, EncodeMissingIndicator(letter));
        } else {
            put(c, "QVTS_NULL_DATA");
        }
        return;
    }
    if (isNullLiteral(c, s)) {
        put(c, "QVTS_NULL_DATA");
        return;
    }
    if (s->kind == VEXA_SymArr) {
        qved_genCName(c, s);
        put(c, "_ind");
        return;
    }
    if (s->kind == VEXA_SymParmArr) {
        put(c, "__");
        qved_genCName(c, s);
        put(c, "ind");
        return;
    }
    if (s->type == VEXA_TypeVarinfo) return;
    bool scalar = isScalarType(s->type);
    if ((s->kind == VEXA_SymParm || (s->flags & VEXA_SYMF_RETIND)) && scalar && s->info) {
        if (s->kind == VEXA_SymPointer || (s->flags & VEXA_SYMF_RETIND))
            put(c, "*");
        else if (s->kind == VEXA_SymPointerPointer)
            put(c, "**");
        qved_genRawName(c, static_cast<Sym *>(s->info));
        return;
    }
    if ((s->flags & VEXA_SYMF_NATIVEBIND) && scalar) {
        if (s->flags & VEXA_SYMF_ALLORV) {
            put(c, base);
            put(c, "(");
            putDecimal(c, s->indSlot);
            put(c, ")");
        } else {
            put(c, "_NBIND(");
            qved_genRawName(c, s);
            put(c, ")");
        }
        return;
    }
    if (s->flags & (VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM)) {
        put(c, s->flags & VEXA_SYMF_INPARM ? "_indata[" : "_outdata[");
        putDecimal(c, s->indSlot);
        put(c, "].data.fnum.ind");
        return;
    }
    // Slots below VEXAC_FIRST_IND_SLOT stand for fixed states. When only the value is wanted, 0 to
    // 3 pick from the table and later ones map to letters: slot 6 is 'A' + 2, so QVTS_MISSING_C.
    if (s->indSlot < VEXAC_FIRST_IND_SLOT) {
        if (!storage) {
            static const char *const fixed[4] = {"0", "QVTS_NULL_DATA", "QVTS_MISSING_UNDERSCORE",
                                                 "QVTS_MISSING"};
            int32_t slot = s->indSlot < 0 ? 0 : s->indSlot;
            if (slot < 4) {
                put(c, fixed[slot]);
            } else {
                put(c, "QVTS_MISSING");
                put(c, EncodeMissingIndicator(QVChar('A' + (slot - 4))));
            }
            return;
        }
        put(c, base);
        put(c, "(");
        putDecimal(c, s->indSlot);
        put(c, ")");
        return;
    }
    if ((s->flags & VEXA_SYMF_GLOBAL) || s->kind == VEXA_SymLiteral) {
        put(c, base);
        put(c, "(");
        putDecimal(c, s->indSlot);
        put(c, ")");
        return;
    }
    qved_genCName(c, s);
    put(c, "_ind");
}

void qved_genPrecisionName(comp *c, Sym *s) { GenByFormat(c, "__p__%N", s); }
void qved_genScaleName(comp *c, Sym *s) { GenByFormat(c, "__s__%N", s); }
void qved_genNumelemName(comp *c, Sym *s) { GenByFormat(c, "__n__%N", s); }

// A parameter or returned value with length 0 has its precision known only at run time, so the
// companion variables are named. Otherwise the numbers are written, for example 10,2.
void qved_genSymPrecisionScale(comp *c, Sym *s)
{
    bool parm = s->kind == VEXA_SymParm || s->kind == VEXA_SymParmArr || (s->flags & VEXA_SYMF_RETIND);
    if (parm && int32_t(s->length) == 0)
        GenByFormat(c, "__p__%N,__s__%N", s, s);
    else
        GenByFormat(c, "%d,%d", int32_t(s->length), s->scale);
}

// Tries the array, then the scalar, then the temporary behind the expression, and writes nothing
// when there is none.
void qved_genPrecisionScale(comp *c, Expr *e)
{
    Sym *s = qved_exprArray(e);
    if (!s) s = qved_exprScalar(e);
    if (!s) s = qved_exprTemp(e);
    if (s) qved_genSymPrecisionScale(c, s);
}

} // extern "C"
