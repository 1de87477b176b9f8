// The interface table the kernel drives an instance through, and the small
// accessors among its slots.
#include "driver/exec/exec.h"
#include "driver/instance/vexa.h"

#include <stdarg.h>
#include <string.h>

#include <qvkernel/containers/qveaa.h>

#include "core/parm_flags.h"
#include "driver/compile/compile.h"
#include "frontend/options/options.h"
#include "driver/store/program_cipher.h"
#include "driver/store/program_load.h"
#include "host/text/qvtext.h"

extern "C" {

// Fills the interface table embedded in an instance and supplies the small functions behind
// several of its slots. The compile, execute, encryption and load entries are only wired up here,
// while the accessors below read or set fields of the instance directly. The rest of the code
// looks up renamed names in a linked list and creates qveaa tables, every one of them through
// qved_poolTable.
void qved_fillInterface(VEXA_INT *v)
{
    VexaInterface *t = &v->iface;
    memcpy(t->eye, "nevo", 4);
    t->destroy = vexaDestroy;
    t->compileString = vexaCompileString;
    t->compilePLODEB = vexaCompilePLODEB;
    t->decryptFile = vexaDecryptFile;
    t->encryptFile = vexaEncryptFile;
    t->execute = vexaExecute;
    t->executeRunLoop = vexaExecuteRunLoop;
    t->compileQVString = vexaCompileQVString;
    t->generateUDF = vexaGenerateUDF;
    t->compileStoredProgram = vexaCompileStoredProgram;
    t->returnsRows = vexaReturnsRows;
    t->returnsINDB2Phase = vexaReturnsINDB2Phase;
    t->createMatrixEnv = vexaCreateMatrixEnv;
    t->setStoreBuffer = vexaSetStoreBuffer;
    t->setThreadInfo = vexaSetThreadInfo;
    t->numCols = vexaNumCols;
    t->recordLen = vexaRecordLen;
    t->exceptionCode = vexaExceptionCode;
    t->getCode = vexaGetCode;
    t->createExec = vexaCreateExec;
    t->destroyExec = vexaDestroyExec;
    t->getRenameName = vexaGetRenameName;
    t->dropTable = vexaDropTable;
    t->debugOutput = vexaDebugOutput;
    // These two entries sit on the instance itself, outside the table; vexaCreateMatrixEnv can be
    // reached both ways.
    v->loadProgramFromTable = vexaLoadProgramFromTable;
    v->vexaCreateMatrixEnv = vexaCreateMatrixEnv;
}

// The result is the masked bit itself, so test it for non-zero rather than comparing it with 1.
uint64_t vexaReturnsRows(VEXA_INT *v) { return v->ioFlags & VEXA_IO_RETURNS_ROWS; }

int32_t vexaReturnsINDB2Phase(VEXA_INT *v)
{
    static const unsigned kIndb2Stage = VEXA_PF(1, 0x02), kIndbTab = VEXA_PF(1, 0x40),
                          kIpPassThru = VEXA_PF(2, 0x02);
    // The first two flags must be set and the third clear; with all three set the result is 0.
    return qved_pfTest(v, kIndb2Stage) && qved_pfTest(v, kIndbTab) && !qved_pfTest(v, kIpPassThru);
}

QVStatus vexaSetStoreBuffer(VEXA_INT *v, VexaStoreBufferFP fp, void *h)
{
    // The function and its handle belong together, and a later call replaces both.
    v->storeBufferFP = fp;
    v->storeBufferH = h;
    return 0;
}

QVStatus vexaSetThreadInfo(VEXA_INT *v, void *threadInfo)
{
    v->threadInfo = threadInfo;
    // The bit is set even when threadInfo is null, so it records that the call was made, not that
    // there is a pointer.
    v->stateWord |= VEXA_STATE_THREAD_INFO;
    return 0;
}

// The number of output columns: the entries of the extern output table.
int64_t vexaNumCols(VEXA_INT *v, ...)
{
    // Without a table the count is 0; the variable arguments are not read.
    auto *t = static_cast<QVEAA *>(v->externOutTable);
    return t != nullptr ? t->ops->Count(t) : 0;
}

uint64_t vexaRecordLen(VEXA_INT *v) { return v->outRecordLen; }

QVStatus vexaExceptionCode(int32_t number)
{
    static const QVStatus kCodes[] = {0,           0x817ff266u, 0x817ff263u, 0x817ff265u,
                                      0x817ff2beu, 0x817ff2bbu, 0x817ff1f6u, 0x817ff2a8u,
                                      0,           0,           0x817ff24bu, 0x817ff304u,
                                      0x817ff1f5u};
    // The range is tested before the table is indexed. Numbers 0, 8 and 9 are gaps holding 0 and
    // get the same general code as a number out of range, such as 13; number 10 gives 0x817ff24b.
    if (number < 0 || number >= (int32_t)(sizeof kCodes / sizeof kCodes[0]) || kCodes[number] == 0)
        return 0x817ff38eu;
    return kCodes[number];
}

void *vexaGetCode(VEXA_INT *v) { return v->compiledModule; }

VexaRename *vexaGetRename(VexaRename *list, const VexaNameRef *name)
{
    if (name == nullptr)
        return nullptr;
    // The first match wins, so a later entry with the same old name is not found. The result is
    // the list's own record, not a copy.
    for (VexaRename *r = list; r != nullptr; r = r->next)
        if (qvzseqn(r->oldName, (int32_t)r->oldLen, name->text, name->len))
            return r;
    return nullptr;
}

int32_t vexaGetRenameName(void *list, const void *name, const QVChar **newName, int64_t *newLen)
{
    VexaRename *r = vexaGetRename(static_cast<VexaRename *>(list), static_cast<const VexaNameRef *>(name));
    // When nothing matches, newName and newLen are left as they were, so the caller must check the
    // result before reading them. On a match, newName points at the text the list entry refers to.
    if (r == nullptr)
        return 0;
    *newName = r->newName;
    *newLen = r->newLen;
    return 1;
}

QVEAA *qved_poolTable(VEXA_INT *v, QVPool *pool, uint32_t keyKind, int32_t keySize, int32_t capacity,
                      const char *name)
{
    if (v == nullptr || v->qveaa == nullptr || pool == nullptr)
        return nullptr;
    QVEAAParms p;
    memset(&p, 0, sizeof p);
    p.keySize = keySize;
    p.capacity = capacity;
    p.keyKind = keyKind;
    p.growth = 2;
    p.valueSize = 8;
    p.maxEntries = -1;
    return v->qveaa->ops->Create(v->qveaa, &p, pool, name);
}

QVEAA *qved_instanceTable(VEXA_INT *v, int32_t keySize, int32_t capacity, const char *name)
{
    // The null test is needed here because v->pool is read before qved_poolTable can make its own
    // check.
    return v != nullptr ? qved_poolTable(v, v->pool, 12, keySize, capacity, name) : nullptr;
}

QVEAA *MakeHash0(VEXA_INT *v) { return qved_instanceTable(v, 8, 8, "YALD scratch table"); }

void *CreateHashTable(comp *c, int32_t keySize, int32_t capacity)
{
    // The table is made in the pool of the instance that c belongs to, not in one of the compile,
    // so c and its vexa pointer must be set.
    return qved_instanceTable(c->vexa, keySize, capacity, "YALD program table");
}

} // extern "C"
