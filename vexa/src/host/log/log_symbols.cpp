// Symbol writers: a symbol's name, type, kind and flags with the value
// generated code passes for it, method-call parameter dumps, and the short
// symbol text of the SET logs.
#include "host/log/log_writers.h"
#include "host/names/names.h"
#include "core/sym.h"
#include "core/value_types.h"

// Writes symbols and the argument values that belong to them as debug lines. qved_logParmValues
// walks a variadic list of label, symbol and value, and qved_logSymbolValueVA prints one symbol
// and passes its value to logValue or skipValue. All of them share one va_list through a pointer,
// so each must take exactly the arguments the symbol's type calls for, or every later value is
// misread. TextualizeSymbol is separate: it formats a symbol into a caller's buffer and reads no
// values.
#define LOGF(l, level, ...) qved_logf((l), (level), VEXA_LINE_TEXT, VEXA_FILE_TEXT, __VA_ARGS__)

namespace {

constexpr int32_t symbolLevel = QVLOG_DEBUG;
constexpr size_t flagTextCap = 1024;
// Sets both the loop step and the size of the line buffer in dumpUnits.
constexpr int perDumpLine = 10;

// The types whose value generated code follows with an indicator.
bool hasIndicator(uint32_t type)
{
    // Relies on the numeric order of the type codes: a code placed inside either range gains an
    // indicator argument here, and the generated call must then pass one.
    return (type >= VEXA_TypeTinyInt && type <= VEXA_TypeDouble) ||
           (type >= VEXA_TypeDate && type <= VEXA_TypeTimeStamp);
}

// "s[ 0]: 0000004a ..." lines, ten items a line.
template <class Unit>
void dumpUnits(QVLogger *l, const Unit *s, int64_t count, const QVChar *itemFmt)
{
    // Allows ten QVChars an item plus the terminator. The widest item format in use, a blank and
    // eight hex digits, needs nine.
    QVChar line[perDumpLine * 10 + 1];
    // A count of 23 gives lines starting at 0, 10 and 20, the last with three items; a count of 0
    // gives none.
    for (int64_t first = 0; first < count; first += perDumpLine) {
        size_t used = 0;
        for (int64_t i = first; i < count && i < first + perDumpLine; ++i) {
            size_t n = 0;
            // The room is counted in QVChars, not bytes, and shrinks by what is already used; the
            // 1 held back is for the terminator set after the loop.
            qvzFormatBuff(nullptr, itemFmt, 0, line + used, sizeof line / sizeof line[0] - 1 - used, &n,
                          static_cast<unsigned>(s[i]));
            used += n;
        }
        line[used] = 0;
        LOGF(l, symbolLevel, VEXA_QV("s[%2d]:%s"), static_cast<int>(first), line);
    }
}

// A string descriptor (NCHAR, or CHAR and binary): lengths, buffer and
// owners, then its units.
template <class Unit, class Desc>
void logDescriptor(QVLogger *l, const Desc *s, const QVChar *headFmt, const QVChar *itemFmt)
{
    if (s == nullptr) {
        LOGF(l, symbolLevel, VEXA_QV("val=NULL"));
        return;
    }
    LOGF(l, symbolLevel, VEXA_QV("curlen=%lld maxlen=%lld alloclen=%lld"),
         static_cast<long long>(s->curlen), static_cast<long long>(s->maxlen),
         static_cast<long long>(s->alloclen));
    // Both head formats must take the same four arguments in this order: buffer, encoding id,
    // pool, instance.
    LOGF(l, symbolLevel, headFmt, static_cast<const void *>(s->s), static_cast<int>(s->cei),
         static_cast<const void *>(s->pool), s->vexa);
    // curlen counts units of the buffer. CHAR and binary data are read as unsigned char, so a byte
    // 0xE9 prints as e9 and is not sign-extended to ffffffe9.
    if (s->s != nullptr)
        dumpUnits(l, reinterpret_cast<const Unit *>(s->s), s->curlen, itemFmt);
}

void logIndicator(QVLogger *l, int ind)
{
    LOGF(l, symbolLevel, VEXA_QV("ind=%d"), ind);
}

// Takes the value and then, for types that have one, the indicator. The list comes by pointer so
// that the caller continues after what was taken here. A new case needs the same argument pattern
// in skipValue.
void logValue(QVLogger *l, const Sym *sym, va_list *ap)
{
    const bool byref = (sym->flags & VEXA_SYMF_BYREF) != 0;
    switch (sym->type) {
    case VEXA_TypeTinyInt:
    case VEXA_TypeSmallInt:
    case VEXA_TypeInt: {
        int v = 0;
        if (!byref) {
            // Smaller integers are promoted to int in a variadic call, so int is the right type to
            // fetch for all three.
            v = va_arg(*ap, int);
        } else {
            void *p = va_arg(*ap, void *);
            // Behind a pointer nothing is promoted, so each type is read at its own width. The
            // read happens before the indicator is known, so the pointer must be valid even for a
            // null value.
            v = sym->type == VEXA_TypeTinyInt    ? *static_cast<int8_t *>(p)
                : sym->type == VEXA_TypeSmallInt ? *static_cast<int16_t *>(p)
                                                 : *static_cast<int32_t *>(p);
        }
        int ind = va_arg(*ap, int);
        // A negative indicator marks a null value; the number fetched is then meaningless and is
        // left out of the line.
        if (ind < 0)
            logIndicator(l, ind);
        else
            LOGF(l, symbolLevel, VEXA_QV("val=%d ind=%d"), v, ind);
        return;
    }
    case VEXA_TypeBigInt: {
        long long v = byref ? *va_arg(*ap, int64_t *) : va_arg(*ap, long long);
        int ind = va_arg(*ap, int);
        if (ind < 0)
            logIndicator(l, ind);
        else
            LOGF(l, symbolLevel, VEXA_QV("val=%lld ind=%d"), v, ind);
        return;
    }
    case VEXA_TypeReal:
    case VEXA_TypeDouble: {
        double v;
        // A float passed by value arrives as a double; only the by-reference form has to tell the
        // two widths apart.
        if (!byref)
            v = va_arg(*ap, double);
        else if (sym->type == VEXA_TypeReal)
            v = *va_arg(*ap, float *);
        else
            v = *va_arg(*ap, double *);
        int ind = va_arg(*ap, int);
        if (ind < 0)
            logIndicator(l, ind);
        else
            LOGF(l, symbolLevel, VEXA_QV("val=%.17f ind=%d"), v, ind);
        return;
    }
    case VEXA_TypeDate: {
        // Dates and times arrive as pointers whether or not the symbol is by reference, so byref
        // plays no part here.
        const QVTS_DATE_STRUCT *d = va_arg(*ap, const QVTS_DATE_STRUCT *);
        int ind = va_arg(*ap, int);
        if (ind < 0 || d == nullptr)
            logIndicator(l, ind);
        else
            LOGF(l, symbolLevel, VEXA_QV("val=%4d-%02d-%02d ind=%d"), d->year, d->month, d->day, ind);
        return;
    }
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp: {
        // Time values use the timestamp structure too; the TIME branch prints just its time
        // fields.
        const QVTS_TIMESTAMP_STRUCT *t = va_arg(*ap, const QVTS_TIMESTAMP_STRUCT *);
        int ind = va_arg(*ap, int);
        if (ind < 0 || t == nullptr)
            logIndicator(l, ind);
        else if (sym->type == VEXA_TypeTime)
            LOGF(l, symbolLevel, VEXA_QV("val=%02d:%02d:%02d.%u ind=%d"), t->hour, t->minute,
                 t->second, t->fraction, ind);
        else
            LOGF(l, symbolLevel, VEXA_QV("val=%4d-%02d-%02d %02d:%02d:%02d.%u ind=%d"), t->year,
                 t->month, t->day, t->hour, t->minute, t->second, t->fraction, ind);
        return;
    }
    case VEXA_TypeString:
    case VEXA_TypeStringVar:
        // Strings carry no indicator argument; a null descriptor pointer is what prints as
        // val=NULL.
        logDescriptor<QVChar>(l, va_arg(*ap, const VEXAC_STRING *),
                              VEXA_QV("s=0x%08p outcei=%d pool=0x%08p vexa=0x%08p"), VEXA_QV(" %08x"));
        return;
    case VEXA_TypeCharString:
    case VEXA_TypeCharStringVar:
    case VEXA_TypeBinary:
    case VEXA_TypeBinaryVar:
    case VEXA_TypeYALDChar:
    case VEXA_TypeYALDBinary:
        // Every strategy string begins with its CHAR descriptor.
        logDescriptor<unsigned char>(l, va_arg(*ap, const VEXAC_CHARSTRING *),
                                     VEXA_QV("s=0x%08p cei=%d pool=0x%08p vexa=0x%08p"), VEXA_QV(" %02x"));
        return;
    case VEXA_TypeObj:
    case VEXA_TypeVarinfo: {
        void *p = va_arg(*ap, void *);
        if (p == nullptr)
            LOGF(l, symbolLevel, VEXA_QV("val=NULL"));
        else
            LOGF(l, symbolLevel, VEXA_QV("val=0x%08p"), p);
        return;
    }
    default:
        // Take what the call passes for it so that the next values stay in place.
        (void)va_arg(*ap, void *);
        // A type within the ranges of hasIndicator but without a case above still passes an
        // indicator, and it must be taken too.
        if (hasIndicator(sym->type))
            (void)va_arg(*ap, int);
        LOGF(l, symbolLevel, VEXA_QV("unrecognized type: %d"), static_cast<int>(sym->type));
        return;
    }
}

// Mirrors the argument pattern of logValue without following any pointer. The by-value forms are
// spelled out because int, long long, double and pointers may travel in different places, so
// fetching the wrong kind would shift the values after it.
void skipValue(const Sym *sym, va_list *ap)
{
    const bool byref = (sym->flags & VEXA_SYMF_BYREF) != 0;
    switch (sym->type) {
    case VEXA_TypeTinyInt:
    case VEXA_TypeSmallInt:
    case VEXA_TypeInt:
        if (byref)
            (void)va_arg(*ap, void *);
        else
            (void)va_arg(*ap, int);
        break;
    case VEXA_TypeBigInt:
        if (byref)
            (void)va_arg(*ap, void *);
        else
            (void)va_arg(*ap, long long);
        break;
    case VEXA_TypeReal:
    case VEXA_TypeDouble:
        if (byref)
            (void)va_arg(*ap, void *);
        else
            (void)va_arg(*ap, double);
        break;
    // Dates, times, strings and objects are all passed as one pointer.
    default:
        (void)va_arg(*ap, void *);
        break;
    }
    if (hasIndicator(sym->type))
        (void)va_arg(*ap, int);
}

} // namespace

extern "C" {

void qved_logSymbolValueVA(QVLogger *l, int32_t level, const Sym *sym, va_list *args)
{
    (void)level; // symbol lines are always debug lines
    // A refused symbol must still consume its value, since the caller goes on reading the same
    // list.
    if (!qved_loggerTakes(l, symbolLevel)) {
        skipValue(sym, args);
        return;
    }
    // The precision bounds the name by namelen, so it need not end in a NUL.
    LOGF(l, symbolLevel, VEXA_QV("name=%.*s type=%s kind=%s"), static_cast<int>(sym->namelen),
         sym->name, enumnameType(sym->type), enumnameSymKind(sym->kind));
    if (sym->flags == 0) {
        LOGF(l, symbolLevel, VEXA_QV("flags: none"));
    } else {
        QVChar names[flagTextCap];
        LOGF(l, symbolLevel, VEXA_QV("flags:%s"), decodeSymFlags(names, flagTextCap, sym->flags));
    }
    logValue(l, sym, args);
}

// Expects groups of label, symbol, value and, where the type has one, indicator, closed by a null
// label. For an int symbol, the arguments label, symbol, 5, 0 print "val=5 ind=0". A missing null
// label makes the loop read past the arguments.
void qved_logParmValues(QVLogger *l, const QVChar *method, ...)
{
    // Leaving before va_start means the values need no skipping here.
    if (!qved_loggerTakes(l, symbolLevel))
        return;
    va_list ap;
    va_start(ap, method);
    // The numbered braces nest: level 1 encloses the method, level 2 each parameter.
    LOGF(l, symbolLevel, VEXA_QV("method %s {{{1"), method);
    for (const QVChar *label = va_arg(ap, const QVChar *); label != nullptr;
         label = va_arg(ap, const QVChar *)) {
        const Sym *sym = va_arg(ap, const Sym *);
        LOGF(l, symbolLevel, VEXA_QV("%s {{{2"), label);
        // Passes the address, because a va_list handed over by value could not be used again after
        // the callee has read from it.
        qved_logSymbolValueVA(l, symbolLevel, sym, &ap);
        LOGF(l, symbolLevel, VEXA_QV("}}}2"));
    }
    va_end(ap);
    LOGF(l, symbolLevel, VEXA_QV("}}}1"));
}

QVChar *TextualizeSymbol(QVChar *buf, size_t cap, const Sym *sym)
{
    // With no room even for a terminator the buffer is left untouched.
    if (cap == 0)
        return buf;
    size_t len = 0;
    // Offers the formatter cap - 1 places, keeping the last one for the terminator.
    QVStatus rc = qvzFormatBuff(nullptr, VEXA_QV("%.*s:{type=%s,qvtstype=%s,colsize=%llu,indflag=%llu,seen=%lld}"),
                                0, buf, cap - 1, &len, static_cast<int>(sym->namelen), sym->name,
                                qved_TypeTextOf(sym->type, sym->flags), qved_QVTSTypeText(sym->sqltype),
                                static_cast<unsigned long long>(sym->length),
                                static_cast<unsigned long long>(sym->indsize),
                                static_cast<long long>(sym->seen));
    // Guards the write below in case the reported count exceeds the room offered.
    if (len > cap - 1)
        len = cap - 1;
    buf[len] = 0;
    // Needs four places, three dots and the terminator. With cap 8 the dots go to positions 4 to 6
    // and the NUL to 7, leaving four characters of text. A smaller buffer keeps its plain cut
    // text.
    if (rc != QV_OK && cap >= 4) {
        // Cut: the three QVChars before the terminator say so.
        buf[cap - 4] = buf[cap - 3] = buf[cap - 2] = '.';
        buf[cap - 1] = 0;
    }
    return buf;
}

} // extern "C"
