/*
 * gen_labels.cpp - the labels of a unit's statements: a label line at
 * column 0 and a jump to it.  "__done" is the method's own end label; any
 * other name becomes "LAB_" and the name encoded for the compiler.
 */
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/stmt/gen_control.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"

namespace {

bool isDone(const InternedName *n)
{
    static const QVChar done[] = {'_', '_', 'd', 'o', 'n', 'e'};
    return n && qvzseqn(n->text, n->len, done, 6) != 0;
}

// The label's C name; a missing name is the method's end.
const char *labelText(comp *c, const InternedName *n)
{
    if (!n || isDone(n)) return "__done";
    static const char prefix[] = "LAB_";
    size_t need = sizeof prefix - 1 + VEXA_ENCODED_NAME_SIZE(n->len);
    auto *buf = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
    for (size_t i = 0; i < sizeof prefix - 1; i++) buf[i] = prefix[i];
    qved_encodeNameForCompiler(buf + sizeof prefix - 1, n->text, n->len);
    return buf;
}

} // namespace

extern "C" {

void qved_genLabelLine(comp *c, const InternedName *name)
{
    int32_t indent = c->indent;
    c->indent = 0;
    GenByFormat(c, "%s:\n", labelText(c, name));
    c->indent = indent;
}

void qved_genGotoLabel(comp *c, const InternedName *name)
{
    GenByFormat(c, "goto %s;\n", labelText(c, name));
}

} // extern "C"
