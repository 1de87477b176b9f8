/*
 * Prepares a compile fixture for parsing, then runs each parse under comp's recovery point, so
 * that an unwind comes back as a status beside the flags and errors.
 */
#include "parse_env.h"

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "frontend/parse/parse_engine.h"
#include "host/run/rtpool.h"

namespace yaldtest {

ParseEnv::ParseEnv(bool repository)
{
    VEXA_INT *v = env.vexa();
    v->qvstring = stringFactory();
    v->packagePool = env.programPool.pool;
    qved_pfSet(v, VEXA_PF_STANDALONE);
    if (!repository)
        qved_pfSet(v, VEXA_PF_IPOFF);
    // Scopes comp already has are kept; a null slot gets a new table.
    for (htbl *&scope : env.c->scopes)
        if (!scope)
            scope = qved_allocHash(env.c, env.compPool, 64);
}

void ParseEnv::attachConnection()
{
    connection = std::make_unique<SqliteConnection>();
    connection->attach(env.vexa());
}

ParseOutcome ParseEnv::parseText(const std::string &utf8text)
{
    std::u32string t = q(utf8text);
    QVChar *text = env.poolText(t);
    ParseOutcome out;
    // On an unwind the assignment never happens and out.rc keeps its -1.
    out.unwound = runCompArmed(env.c, [&] { out.rc = parse(env.c, text, (int64_t)t.size(), nullptr); });
    out.flags = env.c->flags;
    out.errors = env.inst.errors();
    return out;
}

} // namespace yaldtest
