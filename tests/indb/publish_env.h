// A program instance and a thread instance as a publish through the
// scripted gateway finds them: the thread's SET statement with its reader,
// the thread's row layout (k INTEGER, name CHAR(8), x DOUBLE) with its
// block generator, and a store-buffer callback that keeps every row and
// BY-change entry it is handed.
#pragma once

#include <qvkernel/tables/qviog.h>

#include <string>
#include <vector>

#include "core/output_moves.h"
#include "core/pelto_ext.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "indb/indb.h"
#include "comp_env.h"
#include "run_env.h"
#include "runtime/qvedset.h"
#include "scripted_gateway.h"
#include "test_extensions.h"
#include "vexa_test_env.h"

namespace yaldtest {

// A row of the thread's layout as the callback received it.
struct PubRow {
    int32_t k;
    std::string name;
    double x;
    int byChange; // -1 none, else the index of the BY key in the program's list
};

struct PubEnv {
    PubEnv();
    ~PubEnv();

    ScriptedGateway gateway;
    LoadedExtension sqlb{"qvesqlb"}, evp{"qvevp"}, equ{"qvequ"}, aa{"qveaa"}, ai{"qveai"}, fmt{"qvefmt"};
    struct QVEFMT *formats = nullptr;
    struct QVESQLBSet *bufs = nullptr;
    CompEnv env; // its instance is the program instance
    TestInstance thread;
    VEXA_INT *prog;
    TestPool progPool{"program instance pool"};
    TestPool threadPool{"thread instance pool"};
    TestPool setPool{"set objects"};
    PELTO_INT_HEAD reader{};
    QVEDSET *threadSet = nullptr;
    QVEDSET *progSet = nullptr;
    VEXAC_TABLE_INT rows{};
    VexaMove moves[6]{};
    Sym cols[3]{};
    VEXAC_TABLE_INT progOut{};
    std::vector<PubRow> got;
    std::vector<size_t> blockSizes;
    QVStatus handOffAnswer = 0;

    // The thread reads the table incat.[schema.]intab (model input), or
    // pushes the query down when sql is set.
    void threadReads(bool sql, const char *schema = nullptr);
    // BY variables of the program's SET statement.
    void programBy(const std::vector<std::string> &names);
    void threadBy(const std::vector<std::string> &names);
    QVEDSET_BYKEY *byKey(const std::string &name);
    // Options of the thread's input table.
    VexaTableOptions *inputOptions();
    htbl *names_(const std::vector<std::string> &names);
    // Local output: the program's output table with its options.
    void localOutput(const char *partitionKey, const char *createOpts);

    QVString *text(const std::string &s);
    // The instance uses the formats (user-defined ones from xml, applied to
    // the thread instance's format object).
    void useFormats(VEXA_INT *v, const std::string &xml, const std::vector<std::string> &names);
    QVStatus publish();
    std::vector<uint64_t> codes();
    int32_t openObjects() { return gatewayScript()->ops->OpenObjects(gatewayScript()); }
    qviogyaldparms published();

    // Scripted result rows of the layout (k, name, x); cells kept here.
    void scriptRows(QVIOGScript *s, const std::vector<int32_t> &ks);
    std::vector<QVIOGScriptCell> cells;
    std::vector<int32_t> kValues;
    std::vector<double> xValues;
    std::vector<std::string> names;

    std::u32string uniqueCatalog = U"incat";
    std::u32string vorn;
    QVStatus run(const QVIOGScript &s);
};

std::u32string Q32(const std::string &s);
// The text of an inline block field or a pointed-to one.
std::string blockText(const QVChar *t, size_t n);

} // namespace yaldtest
