// The thread pieces of a unit: the runtime entries of thread sets, the
// handles of each set and its thread records, the prologue's thread starts
// and bindings, a thread program's wait for its arguments and its reads of
// them, the epilogue's ends, the SET FROM statement and the "setparms"
// call, and the thread program's parameter table.
#include "codegen/unit/gen_threads.h"

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/rtlink.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "core/vexa_int.h"
#include "core/parm_flags.h"
#include "core/vexa_threads.h"
#include "core/program_records.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/bind_formats.h"
#include "runtime/output_rows.h"
#include "runtime/threads/thread_set.h"

namespace {

// The sets of the unit in a fixed order: their C names number them.
int32_t setNumber(const VEXA_INT *v, const VEXA_THREADSET *set)
{
    // Counting follows the links of v->threadSets from 1, so the third set in the list is 3 and
    // its C names begin with _tset3. The declarations, the handle assignments and the calls each
    // work the number out again, so the list must keep its order from the first of these to the
    // last.
    int32_t n = 1;
    for (const VEXA_THREADSET *s = v->threadSets; s; s = s->next, n++)
        if (s == set)
            return n;
    // 0 marks a set that is not in the unit's list; a listed set has at least 1.
    return 0;
}

// A count of zero or less still gives one record. The loops that declare, bind, start and stop
// records all take their bound from here, so they agree: n = 4 covers records 0 to 3, n = 0 covers
// record 0 alone.
int32_t records(const VEXA_THREADSET *set) { return set->n > 0 ? set->n : 1; }

// The result is null when the set carries no loaded program, so the callers test it before they
// read nparms or parmTypes.
const VexaLoadedProgram *programOf(const VEXA_THREADSET *set)
{
    return static_cast<const VexaLoadedProgram *>(set->program);
}

// False both for a set without a loaded program and for a program that takes no parameters; SET
// FROM then writes no argument release.
bool hasParameters(const VEXA_THREADSET *set)
{
    const VexaLoadedProgram *p = programOf(set);
    return p && p->nparms > 0;
}

// Writes the name at the current place in the output. Callers therefore build a call in pieces:
// the text up to the name, the name, then the rest.
void setName(comp *c, const VEXA_THREADSET *set) { GenByFormat(c, "_tset%d", setNumber(c->vexa, set)); }

// The set number counts from 1 but the record index from 0, so the second record of the first set
// is _tset1_1.
void recordName(comp *c, const VEXA_THREADSET *set, int32_t i)
{
    GenByFormat(c, "_tset%d_%d", setNumber(c->vexa, set), i);
}

// qved_cgIsScalar counts these three types as scalars too, so a test for numbers has to take them
// out with this one.
bool isTimeType(uint32_t t) { return t == VEXA_TypeDate || t == VEXA_TypeTime || t == VEXA_TypeTimeStamp; }

// The run-time addresses of a parent variable the getter writes.
void bindVariable(comp *c, Sym *s)
{
    if (!s)
        return;
    // The symbol's own address is printed into the generated call, so the text has meaning only in
    // the process that holds the symbol.
    GenByFormat(c, "_threadsetbind(%H,%p,", c, (void *)s);
    uint32_t t = qved_cgStringBase(s->type);
    // A string variable goes as its descriptor with NULL in the last place; other types need two
    // addresses, both made from the same symbol.
    if (qved_cgIsString(t))
        GenByFormat(c, "%V,NULL);\n", s);
    else
        GenByFormat(c, "&%V,&%J);\n", s, s);
    GenUniqLabel(c, nullptr);
}

// Gives the opening of a setter call, up to the place where the set's name goes. The CharString
// setter takes _gcb before the set, so its text already holds that argument and the caller can go
// on in the same way for each type. Null means the type has no setter.
const char *setterOf(uint32_t t)
{
    switch (qved_cgStringBase(t)) {
    case VEXA_TypeTinyInt: case VEXA_TypeSmallInt: case VEXA_TypeInt: return "_threadSetArgInt(";
    case VEXA_TypeBigInt: return "_threadSetArgBigInt(";
    case VEXA_TypeReal: case VEXA_TypeDouble: return "_threadSetArgDouble(";
    case VEXA_TypeCharString: return "_threadSetArgCharString(_gcb,";
    case VEXA_TypeString: return "_threadSetArgString(";
    case VEXA_TypeDate: return "_threadSetArgDate(";
    case VEXA_TypeTime: return "_threadSetArgTime(";
    case VEXA_TypeTimeStamp: return "_threadSetArgTimeStamp(";
    case VEXA_TypeBinary: return "_threadSetArgBinary(";
    default: return nullptr;
    }
}

// The groups match the numeric ones of setterOf: a SmallInt goes to _threadSetArgInt with a cast
// to QVTSINTEGER. A numeric type added to one switch belongs in the other as well.
const char *castOf(uint32_t t)
{
    switch (qved_cgStringBase(t)) {
    case VEXA_TypeTinyInt: case VEXA_TypeSmallInt: case VEXA_TypeInt: return "(QVTSINTEGER)";
    case VEXA_TypeBigInt: return "(QVTSBIGINT)";
    case VEXA_TypeReal: case VEXA_TypeDouble: return "(QVTSDOUBLE)";
    default: return "";
    }
}

// One argument of "setparms" stored for every thread of a set: by the
// thread parameter's type when the program is known, else by the value's.
void setArgument(comp *c, const VEXA_THREADSET *set, int32_t i, Expr *arg)
{
    // The symbol supplies the type that picks the setter and the value's trailing argument, so an
    // expression without one writes nothing.
    Sym *s = qved_exprSymbol(arg);
    if (!s)
        return;
    // The value goes as it is; the thread moves it into its parameter's
    // type (a number of another kind, CHAR and NCHAR text).
    const VexaLoadedProgram *p = programOf(set);
    uint32_t t = s->type;
    // With no known program, or an argument beyond its parameters, the value's type stands in for
    // the parameter's and the family test below passes by itself. With nparms = 2, the third
    // argument has i = 2 and takes this way.
    uint32_t parm = p && uint32_t(i) < p->nparms ? p->parmTypes[i] : t;
    // The setter follows the value's type t, not parm: an Int passed to a Double parameter is
    // stored with _threadSetArgInt.
    const char *setter = setterOf(t);
    if (!setter)
        return;
    bool numeric = qved_cgIsScalar(qved_cgStringBase(t)) && !isTimeType(t);
    const bool binary = qved_cgIsBinary(t), parmBinary = qved_cgIsBinary(parm);
    // Both sides must be of one family. Int to Double and CharString to String pass. CharString to
    // Binary fails on the binary test, since both count as strings; Date to Int fails on the
    // numeric test; Date to TimeStamp fails on the last line, which wants the same time type.
    if (numeric != (qved_cgIsScalar(qved_cgStringBase(parm)) && !isTimeType(parm)) ||
        qved_cgIsString(t) != qved_cgIsString(parm) || binary != parmBinary ||
        (isTimeType(t) && qved_cgStringBase(t) != qved_cgStringBase(parm))) {
        qvedOutputErr(c->vexa, VEXA_MSG_THREAD_ARG_TYPE, i + 1, c->curStmt ? c->curStmt->line : 0);
        qved_ljmp_comp(c, VEXA_GENERIC);
    }
    GenByFormat(c, "%s", setter);
    setName(c, set);
    GenByFormat(c, ", %d, ", i);
    // Numbers and times end with the int8_t argument their setters declare; string and binary
    // setters take one descriptor and nothing after it. For an Int as first argument the whole
    // text has the form _threadSetArgInt(_tset1, 0, (QVTSINTEGER)(value), indicator);
    if (numeric)
        GenByFormat(c, "%s(%E), %I", castOf(t), arg, s);
    else if (isTimeType(t))
        GenByFormat(c, "%A, %I", s, s);
    else
        GenByFormat(c, "%E", arg);
    GenByFormat(c, ");\n");
}

// Releases the set's threads with the arguments passed so far (or none).
void flagArguments(comp *c, const VEXA_THREADSET *set)
{
    // The generated test keeps the flag from being raised again. SET FROM can run once for every
    // row, and a second raise would report that arguments came too late, as the else branch of
    // "setparms" does on purpose.
    GenByFormat(c, "if (!_threadArgsPassed(");
    setName(c, set);
    GenByFormat(c, "))\n");
    c->indent += 2;
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "_threadSetArgFlag(");
    setName(c, set);
    GenByFormat(c, ");\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
    c->indent -= 2;
}

} // namespace

extern "C" {

void vexax_defineExterns(comp *c)
{
    // Nothing of this table reaches C source for an outside build.
    if (qved_cgCSource(c))
        return;
    // Each row pairs a name used in generated text with a host function and a declaration whose %s
    // takes the name. The casts to void * hide the real signatures from the C++ compiler, so a
    // changed parameter list in a runtime function must be copied into its prototype string by
    // hand.
    static const struct {
        const char *name;
        void *address;
        const char *prototype;
    } kEntries[] = {
        {"_alloctbuf", reinterpret_cast<void *>(&qved_allocTableBuf), "static void (*%s)(struct VEXAC_EXEC *, void *)"},
        {"_endthreads", reinterpret_cast<void *>(&qved_endThreads), "static QVStatus (*%s)(void*, struct VEXAC_EXEC *)"},
        {"_flushbuf", reinterpret_cast<void *>(&qved_flushBuffer), "static void (*%s)(struct VEXAC_EXEC *, void *)"},
        {"_flushtbuf", reinterpret_cast<void *>(&qved_flushTableBuffer), "static void (*%s)(struct VEXAC_EXEC *, void *)"},
        {"_nbbindout", reinterpret_cast<void *>(&qved_NBbindout),
         "static void (*%s)(struct VEXAC_EXEC *, void *, void *, void *, void *, int, int)"},
        {"_output", reinterpret_cast<void *>(&qved_output), "static void (*%s)(struct VEXAC_EXEC *, void *)"},
        {"_output_gant", reinterpret_cast<void *>(&qved_output_gant), "static void (*%s)(struct VEXAC_EXEC *, void *)"},
        {"_releaseBindout", reinterpret_cast<void *>(&qved_releaseBindout), "static void (*%s)(void *, struct VEXAC_EXEC *)"},
        {"_stopthread", reinterpret_cast<void *>(&qved_stopThread), "static QVStatus (*%s)(struct VEXAC_EXEC*, void*)"},
        {"_thread", reinterpret_cast<void *>(&qved_thread), "static void (*%s)(struct VEXAC_EXEC*, void*, void*)"},
        {"_threadArgsPassed", reinterpret_cast<void *>(&qved_threadArgsPassed), "static int (*%s)(void*)"},
        {"_threadArgsWait", reinterpret_cast<void *>(&qved_threadArgsWait), "static void (*%s)(struct VEXAC_EXEC*)"},
        {"_threadSetArgBigInt", reinterpret_cast<void *>(&qved_threadSetArgBigInt),
         "static void (*%s)(void*, int, QVTSBIGINT, int8_t )"},
        {"_threadSetArgBinary", reinterpret_cast<void *>(&qved_threadSetArgBinary),
         "static void (*%s)(void*, int, struct VEXAC_CHARSTRING*)"},
        {"_threadSetArgCharString", reinterpret_cast<void *>(&qved_threadSetArgCharString),
         "static void (*%s)(struct VEXAC_EXEC*, void*, int, struct VEXAC_CHARSTRING*)"},
        {"_threadSetArgDate", reinterpret_cast<void *>(&qved_threadSetArgDate),
         "static void (*%s)(void*, int, QVTS_DATE_STRUCT*, int8_t )"},
        {"_threadSetArgDouble", reinterpret_cast<void *>(&qved_threadSetArgDouble),
         "static void (*%s)(void*, int, QVTSDOUBLE, int8_t )"},
        {"_threadSetArgFlag", reinterpret_cast<void *>(&qved_threadSetArgFlag), "static void (*%s)(void*)"},
        {"_threadSetArgInt", reinterpret_cast<void *>(&qved_threadSetArgInt),
         "static void (*%s)(void*, int, QVTSINTEGER, int8_t )"},
        {"_threadSetArgString", reinterpret_cast<void *>(&qved_threadSetArgString),
         "static void (*%s)(void*, int, struct VEXAC_STRING*)"},
        {"_threadSetArgTime", reinterpret_cast<void *>(&qved_threadSetArgTime),
         "static void (*%s)(void*, int, QVTS_TIMESTAMP_STRUCT*, int8_t )"},
        {"_threadSetArgTimeStamp", reinterpret_cast<void *>(&qved_threadSetArgTimeStamp),
         "static void (*%s)(void*, int, QVTS_TIMESTAMP_STRUCT*, int8_t )"},
        {"_threadSetParm", reinterpret_cast<void *>(&qved_threadSetParm),
         "static void (*%s)(struct VEXAC_EXEC*, int, void*, void*)"},
        {"_threadset", reinterpret_cast<void *>(&qved_threadset), "static void (*%s)(void*, void*)"},
        {"_threadsetbind", reinterpret_cast<void *>(&qved_threadBindColumn), "static void (*%s)(void*, void*, void*, void*)"},
        {"_bind_vexa_fmt", reinterpret_cast<void *>(&qved_bind_vexa_fmt), "static void (*%s)(void*, void*)"},
    };
    for (const auto &e : kEntries)
        qved_rtlDeclDef(c, e.name, e.address, e.prototype);
    // The handles of every thread set of the program and of its records.
    VEXA_INT *v = c->vexa;
    // A first set of two records gives _tset1, _tset1_0 and _tset1_1 as static pointers of the
    // unit. They stay null until the assignments from qved_genThreadHandles run, so those must run
    // before a start or a fetch uses them.
    for (const VEXA_THREADSET *set = v->threadSets; set; set = set->next) {
        GenByFormat(c, "static void *");
        setName(c, set);
        GenByFormat(c, ";\n");
        for (int32_t i = 0; i < records(set); i++) {
            GenByFormat(c, "static void *");
            recordName(c, set, i);
            GenByFormat(c, ";\n");
        }
    }
    GenByFormat(c, "\n");
}

void qved_genThreadHandles(comp *c)
{
    // The assignments hold the addresses of the set and its records as they are at compile time.
    // Both must stay in place for as long as the generated code can run; moving the records array
    // would leave the handles pointing at old memory.
    for (const VEXA_THREADSET *set = c->vexa->threadSets; set; set = set->next) {
        setName(c, set);
        GenByFormat(c, " = %p; // thread set %d\n", (void *)set, setNumber(c->vexa, set));
        for (int32_t i = 0; i < records(set); i++) {
            recordName(c, set, i);
            GenByFormat(c, " = %p; // thread %d\n", (void *)&set->records[i], i);
        }
    }
}

void qved_genThreadPrologue(comp *c)
{
    VEXA_INT *v = c->vexa;
    // vexax_defineExterns declares nothing under the same condition, so calls written here would
    // name undeclared functions and handles.
    if (qved_cgCSource(c))
        return;
    // The bindings of all sets are written before the first start in the loop below, so no thread
    // begins while a parent variable still has no address.
    for (VEXA_THREADSET *set = v->threadSets; set; set = set->next) {
        for (VEXA_BOUNDCOL *col = set->columns; col; col = col->next)
            bindVariable(c, col->var);
        // The firstLast variables sit in a list of their own and need the same binding as the
        // columns.
        for (VEXA_BOUNDCOL *col = set->firstLast; col; col = col->next)
            bindVariable(c, col->var);
    }
    // The epilogue tests the same flag, which pairs _startINDBYALD with _endINDBYALD and _thread
    // with _stopthread. A change to one choice has to be made in the other.
    const bool inDatabase = qved_pfTest(v, VEXA_PF_INDBYALD) != 0;
    for (const VEXA_THREADSET *set = v->threadSets; set; set = set->next) {
        if (inDatabase) {
            // One in-database thread a set publishes the thread program.
            GenByFormat(c, "_startINDBYALD(_gcb,%H,", c);
            setName(c, set);
            GenByFormat(c, ");\n");
            GenUniqLabel(c, nullptr);
            continue;
        }
        for (int32_t i = 0; i < records(set); i++) {
            GenByFormat(c, "_thread(_gcb,%H,", c);
            recordName(c, set, i);
            GenByFormat(c, ");\n");
            GenUniqLabel(c, nullptr);
        }
    }
    // A thread program with parameters waits for them and reads them.
    if (!v->threadParms)
        return;
    // The wait stands before the reads because the parent may not have stored the arguments yet.
    // It comes after the starts above, so a thread program with sets of its own has its threads
    // going before it waits.
    GenByFormat(c, "_threadArgsWait(_gcb);\n");
    // The index moves on for a list entry without a symbol too. If the second of three entries has
    // none, the calls written are for 0 and 2, which keeps them in line with the parent's argument
    // numbers.
    int32_t i = 0;
    for (SList *p = v->threadParms; p; p = p->next, i++) {
        Sym *s = p->u.sym;
        if (!s)
            continue;
        uint32_t t = qved_cgStringBase(s->type);
        GenByFormat(c, "_threadSetParm(_gcb, %d,", i);
        // A string passes its descriptor, a number or time the addresses of its value and
        // indicator, and what remains just the value's address with NULL.
        if (qved_cgIsString(t))
            GenByFormat(c, "%V,NULL);\n", s);
        else if (qved_cgIsScalar(t))
            GenByFormat(c, "&%V,&%J);\n", s, s);
        else
            GenByFormat(c, "&%V,NULL);\n", s);
        GenUniqLabel(c, nullptr);
    }
}

void qved_genThreadEpilogue(comp *c)
{
    if (qved_cgCSource(c))
        return;
    const bool inDatabase = qved_pfTest(c->vexa, VEXA_PF_INDBYALD) != 0;
    for (const VEXA_THREADSET *set = c->vexa->threadSets; set; set = set->next) {
        // The braces in the generated text make _indbst local, so several sets can each declare it
        // in the same function. VEXA_DONE counts as a normal end next to 0.
        if (inDatabase) {
            // A failed in-database thread fails the run, as a failed thread does.
            GenByFormat(c, "{ QVStatus _indbst = _endINDBYALD(");
            setName(c, set);
            GenByFormat(c, ");\n  if (_indbst != 0 && _indbst != VEXA_DONE) _gcb->status = VEXA_GENERIC; }\n");
            GenUniqLabel(c, nullptr);
            continue;
        }
        // The stops for all records of a set come before the _endthreads call that ends the set as
        // a whole. Sets are handled one after another: the first is ended before the second is
        // asked to stop.
        for (int32_t i = 0; i < records(set); i++) {
            GenByFormat(c, "_stopthread(_gcb,");
            recordName(c, set, i);
            GenByFormat(c, ");\n");
        }
        GenByFormat(c, "_endthreads(");
        setName(c, set);
        GenByFormat(c, ", _gcb);\n");
        GenUniqLabel(c, nullptr);
    }
}

void qved_genThreadStmt(comp *c, Stmt *s)
{
    auto *set = static_cast<const VEXA_THREADSET *>(s->u.thread.threadSet);
    // A statement without a set fetches nothing; just the label call is made for it.
    if (!set) {
        GenUniqLabel(c, nullptr);
        return;
    }
    // A thread program with parameters sits in _threadArgsWait until the flag is raised. If the
    // parent has not called "setparms", the release must come before the fetch, or the fetch would
    // wait for rows from threads that are themselves waiting.
    if (hasParameters(set))
        flagArguments(c, set);
    GenByFormat(c, "_threadset(_gcb, ");
    setName(c, set);
    GenByFormat(c, ");\n");
    // Any status but VEXA_OK leaves through __done, so the statements after SET FROM do not run
    // without a new row.
    GenByFormat(c, "if (_gcb->status != VEXA_OK) goto __done;\n");
    GenUniqLabel(c, nullptr);
}

void qved_genThreadExpr(comp *c, Expr *e)
{
    // The array has no closing zero, so the comparison below is given the length 8 on both sides.
    static const QVChar kSetParms[] = {'s', 'e', 't', 'p', 'a', 'r', 'm', 's'};
    Sym *method = e->u.sym;
    Sym *thread = e->left.sym;
    // Other methods write nothing here and leave the node's flags as they are. The length test
    // comes first, so the comparison does not read past a shorter name.
    if (!method || method->namelen != 8 || !qvzseqn(method->name, 8, kSetParms, 8) || !thread)
        return;
    auto *info = static_cast<ThreadObjInfo *>(thread->info);
    // One thread object can serve several sets. They are chained through link, while next chains
    // the sets of the unit; following next here would pass the arguments to sets of other objects.
    for (const VEXA_THREADSET *set = info ? info->sets : nullptr; set; set = set->link) {
        GenByFormat(c, "if (!_threadArgsPassed(");
        setName(c, set);
        GenByFormat(c, "))\n");
        GenByFormat(c, "{\n");
        c->indent += 4;
        int32_t i = 0;
        // The position counts every argument, including one for which setArgument writes nothing,
        // so later arguments keep their numbers. The flag is raised after the loop because it
        // releases the threads, which then read what was stored.
        for (ArgNode *a = static_cast<ArgNode *>(e->args.ptr); a; a = a->next, i++)
            setArgument(c, set, i, a->expr);
        GenByFormat(c, "_threadSetArgFlag(");
        setName(c, set);
        GenByFormat(c, ");\n");
        c->indent -= 4;
        GenByFormat(c, "}\n");
        // The threads took their arguments already: the flag's second
        // raise says so (the arguments are not passed).
        GenByFormat(c, "else\n");
        GenByFormat(c, "  _threadSetArgFlag(");
        setName(c, set);
        GenByFormat(c, ");\n");
    }
    // What was written is complete statements that end themselves, not a C expression; the flag
    // records that on the node.
    e->flags |= VEXAC_EXPR_NOSEMI;
}

void qved_storeThreadInfo(comp *c)
{
    VEXA_INT *v = c->vexa;
    // The parameters are counted first so that the type array can be allocated in one piece.
    uint32_t n = 0;
    for (SList *p = v->threadParms; p; p = p->next)
        n++;
    // The table comes from the instance's pool, not the compile's, because other programs read it
    // through the instance.
    auto *table = static_cast<VexaThreadParmTable *>(qved_alloc(c, v->pool, sizeof(VexaThreadParmTable), QVM_ZERO));
    table->count = n;
    // Room for at least one type is taken, so a program without parameters has a valid array and a
    // count of 0.
    table->types = static_cast<uint32_t *>(qved_alloc(c, v->pool, sizeof(uint32_t) * (n ? n : 1), QVM_ZERO));
    uint32_t i = 0;
    for (SList *p = v->threadParms; p; p = p->next, i++)
        table->types[i] = p->u.sym ? p->u.sym->type : 0;
    v->threadParmTable = table;
}

} // extern "C"
