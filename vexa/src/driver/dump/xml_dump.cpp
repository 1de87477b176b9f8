// The XML dump of a compiled program (XMLDUMP): comp's scopes with their
// symbols, the program's statements and the package cache, one element a
// line, written after each stage to a file of its own through the file
// provider.  It is for reading: nothing parses it back.  The writer and
// the parts that write the symbols and the statements are xml_writer.h's.
#include "driver/dump/xml_dump.h"
#include "driver/dump/xml_writer.h"

#include <ctype.h>
#include <string.h>

#include <string>

#include "core/parm_flags.h"
#include "frontend/refs/packages.h"
#include <qvkernel/runtime/qvexml.h>
#include <qvkernel/runtime/qvefmt.h>
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

using namespace xmldump;

// The file the journal "vexaxml" writes to.
struct FileSink {
    // The base must stay the first member: sinkWrite gets a pointer to it and casts that back to
    // FileSink, which works only while both start at the same address.
    QVJournalSink base;
    QVFile *file;
};

QVStatus sinkWrite(QVJournalSink *s, const QVChar *text, size_t len, int32_t)
{
    QVFile *f = reinterpret_cast<FileSink *>(s)->file;
    return f->ops->Write(f, text, len, 1);
}
// The sink keeps no text of its own, since sinkWrite hands each piece straight to the file, so a
// flush has nothing to do.
QVStatus sinkFlush(QVJournalSink *) { return 0; }

// Writes the root element and its four parts in a fixed order: scopes, statements, packages,
// package info. An element opened with appendStartTagWithAttributes needs an end call of the same
// name; an empty part is written with appendTagWithAttributes and gets no end call.
void document(Writer &w)
{
    comp *c = w.c;
    appendStartTagWithAttributes(w, "program");
    appendStartTagWithAttributes(w, "hash_tables");
    htbl **sc = c->scopes;
    appendHtbl(w, "catalog_htbl", sc[VEXAC_SCOPE_CATALOG]);
    appendHtbl(w, "chtbl", sc[VEXAC_SCOPE_CLASS]);
    appendHtbl(w, "fhtbl", sc[VEXAC_SCOPE_FUNCTION]);
    appendHtbl(w, "flhtbl", sc[VEXAC_SCOPE_FIRSTLAST]);
    appendHtbl(w, "ghtbl", sc[VEXAC_SCOPE_GLOBAL]);
    // The current scope can be the global table itself; the test keeps that table from being
    // written twice.
    if (sc[VEXAC_SCOPE_CURRENT] != sc[VEXAC_SCOPE_GLOBAL])
        appendHtbl(w, "htbl", sc[VEXAC_SCOPE_CURRENT]);
    appendHtbl(w, "htbllist", sc[VEXAC_SCOPE_ALL]);
    appendHtbl(w, "lasthash", sc[VEXAC_SCOPE_LASTUSED]);
    appendHtbl(w, "lhtbl", sc[VEXAC_SCOPE_LOCALNAMES]);
    appendHtbl(w, "mhtbl", sc[VEXAC_SCOPE_METHOD]);
    appendHtbl(w, "schemtbl", sc[VEXAC_SCOPE_SCHEMA]);
    appendHtbl(w, "thdhtbl", sc[VEXAC_SCOPE_THREAD]);
    appendHtbl(w, "thtbl", sc[VEXAC_SCOPE_TABLE]);
    end(w, "hash_tables");
    // The list starts at firstStmt when that is set and otherwise at the head of the parsed list.
    const Stmt *first = c->firstStmt ? c->firstStmt : c->head;
    if (first == nullptr) {
        appendTagWithAttributes(w, "methods");
    } else {
        appendStartTagWithAttributes(w, "methods");
        for (const Stmt *s = first; s; s = s->next)
            EmitStmt(w, s);
        end(w, "methods");
    }
    // The cursor starts null and is carried from call to call. The first record is fetched before
    // the loop, so an empty cache can be told apart before a start tag is chosen.
    const void *cursor = nullptr;
    PackageRec *pkg = qved_packageCacheNext(c, &cursor);
    if (pkg == nullptr) {
        appendTagWithAttributes(w, "packages");
    } else {
        appendStartTagWithAttributes(w, "packages");
        for (; pkg; pkg = qved_packageCacheNext(c, &cursor)) {
            Attr name{"name", {}, pkg->name ? pkg->name->cmp : nullptr};
            Attr lang{"lang", {}, bare(enumnamePkgLang(pkg->lang))};
            Attr pnum{"pnum", number(pkg->number)};
            appendStartTagWithAttributes(w, "package", {name, lang, pnum});
            if (pkg->fnclib)
                appendValueStringL(w, "zqname", pkg->fnclib->text, (size_t)pkg->fnclib->length);
            appendHtbl(w, "methods", pkg->methods);
            end(w, "package");
        }
        end(w, "packages");
    }
    // A language other than QVEX and PLIX is shown as YALD, and the element below then has only
    // its attribute, even if packageInfo is set.
    std::string lang = c->packageLang == VEXA_PackLang_QVEX ? "QVEX"
                       : c->packageLang == VEXA_PackLang_PLIX ? "PLIX"
                                                               : "YALD";
    appendStartTagWithAttributes(w, "pkginfo", {Attr{"lang", lang}});
    // The host extension of a QVEX package, the function library of a PLIX
    // one.
    if (const auto *info = static_cast<const QVString *>(c->packageInfo)) {
        if (c->packageLang == VEXA_PackLang_QVEX)
            appendValueStringL(w, "name", info->text, (size_t)info->length);
        else if (c->packageLang == VEXA_PackLang_PLIX)
            appendValueStringL(w, "dsname", info->text, (size_t)info->length);
    }
    end(w, "pkginfo");
    end(w, "program");
}

// Makes a file name from the stage and the package or thread name and opens it. The result is null
// when no name can be made; the caller must close and destroy an opened file.
QVFile *openDump(VEXA_INT *v, const char *stage)
{
    QVChar qstage[64];
    size_t n = strlen(stage);
    // One element is kept for the terminator: a stage of 70 characters is cut to 63.
    if (n >= sizeof qstage / sizeof qstage[0])
        n = sizeof qstage / sizeof qstage[0] - 1;
    // The cast to unsigned char keeps bytes above 0x7F from turning into negative values where
    // char is signed.
    for (size_t i = 0; i < n; i++)
        qstage[i] = static_cast<unsigned char>(stage[i]);
    qstage[n] = 0;
    static const QVChar kXml[] = {'x', 'm', 'l', 0};
    const QVString *table = v->packageFullName ? v->packageFullName : v->threadName;
    QVChar name[kMaxText];
    size_t len = 0;
    if (uniqFileName(v, name, kMaxText, &len, table, qstage, kXml) != 0)
        return nullptr;
    char path[kMaxText + 1];
    size_t k = 0;
    // The path holds plain char, so a character outside ASCII becomes an underscore. Stopping at
    // kMaxText leaves the last element of path for the terminator.
    for (; k < len && k < kMaxText; k++)
        path[k] = name[k] < 0x80 ? static_cast<char>(name[k]) : '_';
    path[k] = 0;
    QVFileAttrs attrs = {path, k, 3, 256, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

} // namespace

extern "C" {

int IsaInputClass(const Sym *s)
{
    static const char *const names[] = {"_set", "_merge"};
    if (s == nullptr || s->name == nullptr)
        return 0;
    for (const char *n : names) {
        size_t len = strlen(n), i = 0;
        if ((size_t)s->namelen != len)
            continue;
        // The test against 0x80 comes before tolower, which is defined only for unsigned char
        // values and EOF. "_SET" matches in all four places, so i reaches len.
        while (i < len && s->name[i] < 0x80 && tolower((int)s->name[i]) == n[i])
            i++;
        if (i == len)
            return 1;
    }
    return 0;
}

// Returns no status: when the file cannot be opened the dump is silently left out and the compile
// goes on.
void vexaToXML(comp *c, const char *stage)
{
    VEXA_INT *v = c->vexa;
    if (!qved_pfTest(v, VEXA_PF_XMLDUMP))
        return;
    QVFile *f = openDump(v, stage);
    if (f == nullptr)
        return;
    // The sink lives on the stack and the journal keeps using it, so the journal must be destroyed
    // before this function returns.
    FileSink sink = {{sinkWrite, sinkFlush}, f};
    QVJournalParms jp;
    memset(&jp, 0, sizeof jp);
    jp.flags = QVJNL_NOLOCK;
    jp.sink = &sink.base;
    QVJournal *j = Exported_QVHandle->JournalCreate(&jp, 0, "vexaxml");
    // The writer's XML object, made like the parser objects of the instance:
    // QVChar text, the compile pool.
    QVEXMLParser *xml = nullptr;
    if (v->qvexml != nullptr) {
        QVEXMLParms xp;
        memset(&xp, 0, sizeof xp);
        xp.encoding = 27;
        xp.textEncoding = 27;
        xp.pool = c->pool;
        xml = v->qvexml->ops->Create(v->qvexml, &xp, "xml for vexa");
    }
    if (j != nullptr) {
        Writer w;
        w.c = c;
        w.jnl = j;
        document(w);
        // The journal is flushed and destroyed while the file is still open, because its text
        // reaches the file through the sink.
        j->ops->Flush(j);
        j->ops->Destroy(j);
    }
    if (xml != nullptr)
        xml->ops->Destroy(xml);
    f->ops->Close(f);
    f->ops->Destroy(f);
}

} // extern "C"
