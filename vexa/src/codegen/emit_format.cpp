/*
 * emit_format.cpp - GenByFormat: the printf-like writer of generated text
 * with the directives for C types, symbols, indicators, expressions,
 * operators, transcoded text, wide literals and run-time pointers.
 */
#include <cstdio>
#include <cstring>

#include "codegen/emit.h"
#include "codegen/emit_internal.h"
#include "codegen/rtlink.h"
#include "codegen/stmt/gen_loop_locals.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/names/names.h"

namespace {

// Writes generated C text from a format string. GenByFormatV walks the format once, sends the
// plain text between directives to qved_genCode in whole runs, and lets each directive take its
// own arguments from the va_list, in order. Symbol, type, operator and indicator directives end in
// the writers of emit_names.cpp, some of which call GenByFormat again with smaller formats. Two
// pieces of state in comp change the output: VEXA_PF_CSOURCE selects the C source spelling of
// literals, handles and pointers, and loopLocals wraps the handle in a write-back.
void put(comp *c, const char *text) { qved_genCode(c, int32_t(std::strlen(text)), text); }

// The length passed on is what snprintf wanted to write, not what it stored, so a format must
// never yield more than 39 characters. The longest one used here, the line store of
// instanceHandle, needs 25 with a ten-digit line.
template <class T>
void number(comp *c, const char *fmt, T v)
{
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    qved_genCode(c, n, buf);
}

void pointerText(comp *c, const void *p)
{
    number(c, "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
}

int32_t qvLength(const QVChar *t)
{
    int32_t n = 0;
    if (t)
        while (t[n]) n++;
    return n;
}

void openWide(comp *c) { put(c, qved_pfTest(c->vexa, VEXA_PF_CSOURCE) ? "(\"" : "QVTEXT(\""); }

// Writes the handle argument for %H: a null pointer in C source, otherwise the variable name kept
// in the ObjInfo of thisSym. Without that name it writes nothing.
void instanceHandle(comp *c)
{
    if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) {
        put(c, "(void *)0");
        return;
    }
    Sym *self = c->thisSym;
    auto *obj = self ? static_cast<ObjInfo *>(self->info) : nullptr;
    if (!obj || !obj->varName) return;
    // Every runtime entry takes the handle: while a loop keeps its
    // variables in locals, they are written back before the entry runs,
    // and the statement's line is stored for its report there.
    if (c->loopLocals) put(c, "(__LOOPWB, ");
    if (c->loopLocals && c->curStmt && c->curStmt->line > 0 && qved_loopLineInHandles(c, c->curStmt))
        number(c, "_gcb->line = %d, ", int(c->curStmt->line));
    // Inside a loop with locals the result is one comma expression, such as (__LOOPWB, _gcb->line
    // = 12, h), whose value is its last operand, so the call still receives the plain handle.
    qved_genCode(c, obj->varNameLen, obj->varName);
    if (c->loopLocals) put(c, ")");
}

// Turns a flat zero-based element index into C subscripts, outermost dimension first. With strides
// 4 and 1, index 7 gives 7/4 = 1 with 3 left over, so [1][3]. Lower bounds are not added, and an
// array flagged NOBNDS gets the flat index.
void elementSubscripts(comp *c, const ArrayRec *a, int32_t index)
{
    if (!a) return;
    if (a->flags & VEXA_ARRF_NOBNDS) {
        number(c, "[%d]", index);
        return;
    }
    int32_t rest = index;
    for (const ArrayBound *b = a->bounds; b; b = b->next) {
        // A zero stride counts as 1, which keeps the division below defined.
        int32_t m = b->stride ? int32_t(b->stride) : 1;
        int32_t i = rest / m;
        number(c, "[%d]", i);
        rest -= i * m;
    }
}

} // namespace

extern "C" {

void GenByFormatV(comp *c, const char *format, va_list ap)
{
    // run marks the first byte not yet written. Each branch that consumes format bytes must flush
    // before them and move run past them, or text is lost or written twice.
    const char *run = format;
    const char *p = format;
    auto flush = [&](const char *end) {
        if (end > run) qved_genCode(c, int32_t(end - run), run);
    };
    while (*p) {
        if (*p == '\n') {
            flush(p);
            qved_genLineEnd(c);
            run = ++p;
            continue;
        }
        if (*p != '%') {
            p++;
            continue;
        }
        flush(p);
        p++;
        int longs = 0;
        // Only two or more l's widen d, u and x to long long; a single l still reads an int.
        while (*p == 'l') {
            longs++;
            p++;
        }
        int32_t precision = 0;
        // The precision is always an int argument placed before the value, as with ".*" in printf;
        // digits in the format are not parsed.
        if (*p == '.') {
            precision = va_arg(ap, int);
            p++;
        }
        char letter = *p;
        if (!letter) { // a lone "%" at the end: nothing more to write
            run = p;
            break;
        }
        switch (letter) {
        case '%': put(c, "%"); break;
        case 'c': {
            char ch = char(va_arg(ap, int));
            qved_genCode(c, 1, &ch);
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            // With a positive precision the text needs no terminator, while zero means strlen. A
            // null pointer writes nothing.
            if (s) qved_genCode(c, precision > 0 ? precision : int32_t(std::strlen(s)), s);
            break;
        }
        case 'd':
            // A negative value gets a blank first, so it never joins a minus before it.
            if (longs >= 2) {
                long long v = va_arg(ap, long long);
                number(c, v < 0 ? " %lld" : "%lld", v);
            } else {
                int v = va_arg(ap, int);
                // Without the blank, "x-%d" with -5 would give "x--5", which C reads as a
                // decrement.
                number(c, v < 0 ? " %d" : "%d", v);
            }
            break;
        case 'u':
            if (longs >= 2)
                number(c, "%llu", va_arg(ap, unsigned long long));
            else
                number(c, "%u", va_arg(ap, unsigned));
            break;
        case 'x':
            if (longs >= 2)
                number(c, "%llX", va_arg(ap, unsigned long long));
            else
                number(c, "%X", va_arg(ap, unsigned));
            break;
        case 'S': {
            const QVChar *t = va_arg(ap, const QVChar *);
            // The precision counts QVChars, whereas the byte length after transcoding is known
            // only from tcLen, which qved_transcode sets.
            int32_t n = precision > 0 ? precision : qvLength(t);
            const char *bytes = qved_transcode(c, t, n);
            qved_genCode(c, int32_t(c->tcLen), bytes);
            break;
        }
        case 'O': {
            const char *op = qved_opAsText(uint32_t(va_arg(ap, int)));
            if (op) put(c, op);
            break;
        }
        case 'T': {
            uint32_t type = uint32_t(va_arg(ap, int));
            uint32_t kind = uint32_t(va_arg(ap, int));
            qved_genType(c, type, kind);
            break;
        }
        case 'L': {
            int32_t size = qved_typeByteSize(uint32_t(va_arg(ap, int)));
            if (size >= 0) number(c, "%d", size);
            break;
        }
        case 'M': {
            uint32_t type = uint32_t(va_arg(ap, int));
            bool missing = type == VEXA_TypeDouble && !qved_pfTest(c->vexa, VEXA_PF_ANSIMODE);
            put(c, missing ? "QVTS_MISSING" : "QVTS_NULL_DATA");
            break;
        }
        case 'E': GenExpr(c, va_arg(ap, Expr *)); break;
        case 'H':
            (void)va_arg(ap, comp *);
            // The comp argument is read and dropped in favour of c, but callers must still pass it
            // to keep the later arguments aligned.
            instanceHandle(c);
            break;
        case 'p': {
            void *ptr = va_arg(ap, void *);
            if (qved_pfTest(c->vexa, VEXA_PF_CSOURCE)) {
                pointerText(c, ptr);
            } else {
                int32_t index = qved_rtlOffset(c, ptr);
                number(c, "rtl_vector[%d]", index);
            }
            break;
        }
        case 'P':
            put(c, "((void *)");
            pointerText(c, va_arg(ap, void *));
            put(c, ")");
            break;
        case '{': openWide(c); break;
        case '}': put(c, "\")"); break;
        case 'Q': {
            Sym *s = va_arg(ap, Sym *);
            qved_genCString(c, s->name, s->namelen, 1);
            break;
        }
        case 'R': qved_genRawName(c, va_arg(ap, Sym *)); break;
        case 'N': qved_genCName(c, va_arg(ap, Sym *)); break;
        case 'V': qved_genValue(c, va_arg(ap, Sym *)); break;
        case 'A': qved_genArgument(c, va_arg(ap, Sym *)); break;
        case 'F': qved_genDoubleForm(c, va_arg(ap, Sym *)); break;
        case 'I': qved_genIndName(c, va_arg(ap, Sym *), 0); break;
        case 'J': qved_genIndName(c, va_arg(ap, Sym *), 1); break;
        case 'X':
            for (ExprList *n = va_arg(ap, ExprList *); n; n = n->next) {
                put(c, "[");
                if (n->expr && n->expr->temp) qved_genValue(c, n->expr->temp);
                put(c, "]");
            }
            break;
        case 'Y':
            for (SymList *n = va_arg(ap, SymList *); n; n = n->next) {
                put(c, "[");
                if (n->sym) qved_genCName(c, n->sym);
                put(c, "]");
            }
            break;
        case 'Z': {
            const ArrayRec *a = va_arg(ap, const ArrayRec *);
            int32_t index = va_arg(ap, int);
            elementSubscripts(c, a, index);
            break;
        }
        case 'D':
            for (const ArrayBound *b = va_arg(ap, const ArrayBound *); b; b = b->next)
                number(c, "[%d]", b->high - b->low + 1);
            break;
        default: {
            // Unknown: a marker and the two format bytes that end at the letter.
            put(c, "@@@");
            qved_genCode(c, 2, p - 1);
            break;
        }
        }
        run = ++p;
    }
    flush(p);
}

void GenByFormat(comp *c, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    GenByFormatV(c, format, ap);
    va_end(ap);
}

} // extern "C"
