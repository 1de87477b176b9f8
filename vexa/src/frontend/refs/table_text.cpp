// A table's name and data-source options written into a text object.
#include "frontend/refs/table_text.h"

#include "core/sym.h"
#include "core/table_records.h"

extern "C" {

// Pieces are appended directly, so a failure partway leaves the earlier ones in the text. With no
// catalog, schema S and table T, the result is S.T.
int qved_writeTableName(QVString *text, const VexaTableInfo *t)
{
    static const QVChar dot[] = {'.', 0};
    const Sym *parts[2] = {t->catalog, t->schema};
    for (const Sym *p : parts) {
        if (!p)
            continue;
        if (text->ops->Append(text, p->name, p->namelen, 27) || text->ops->Append(text, dot, 1, 27))
            return 1;
    }
    return text->ops->Append(text, t->out->name, t->out->namelen, 27) != 0;
}

int qved_writeTableOpts(QVString *text, comp * /*c*/, const VexaTableInfo *t)
{
    const QVString *o = t->options ? t->options->dsOptions : nullptr;
    // No options record, or one without data-source options, appends nothing and counts as
    // success.
    return o ? text->ops->Append(text, o->text, o->length, 27) != 0 : 0;
}

} // extern "C"
