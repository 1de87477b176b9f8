// The caller's keep list: the variables named in it (blanks or commas
// between names) are the only ones that go to output.  It is applied
// before anything reads the output variables.
#include "sema/validate/validate.h"

#include "core/vexa_int.h"
#include "sema/symtab.h"

namespace {

bool separator(QVChar ch) { return ch == ' ' || ch == ',' || ch == '\t' || ch == '\n' || ch == '\r'; }

} // namespace

extern "C" void qved_applyKeepList(comp *c, const QVChar *text, int64_t len)
{
    if (!text || len <= 0)
        return;
    c->flags |= VEXAC_KEEP;
    for (int64_t i = 0; i < len;) {
        while (i < len && separator(text[i]))
            i++;
        int64_t start = i;
        while (i < len && !separator(text[i]))
            i++;
        if (i == start)
            continue;
        // Names that are no variable of the program have nothing to keep.
        Sym *s = qved_symfnd(VEXAC_GLOBALSCOPE(c), text + start, i - start, 0);
        if (s)
            s->flags |= VEXA_SYMF_KEEP;
    }
}
