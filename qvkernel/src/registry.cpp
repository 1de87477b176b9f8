// Registered services and in-process extensions.  Registrations arrive from
// static constructors of any file, in any order, possibly before the kernel
// starts, so the tables are plain arrays under a statically initialised lock.
#include "kernel.h"

#include <pthread.h>
#include <strings.h>
#include <string.h>

namespace {

constexpr int kMaxEntries = 256;
constexpr size_t kMaxName = 64;

struct ServiceEntry {
    char name[kMaxName + 1];
    void *service;
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
ServiceEntry g_services[kMaxEntries];
int g_nservices;
QVKExtensionDef g_extensions[kMaxEntries];
char g_extnames[kMaxEntries][kMaxName + 1];
int g_nextensions;

bool valid_name(const char *name)
{
    if (!name || !*name)
        return false;
    return strlen(name) <= kMaxName;
}

} // namespace

// A later registration of the same name replaces the earlier one, so a test
// can put a double in place of a stand-in.
extern "C" QVStatus qvkRegisterService(const char *name, void *service)
{
    if (!valid_name(name))
        return QV_INVALID;
    pthread_mutex_lock(&g_lock);
    QVStatus rc = QV_OK;
    int i = 0;
    while (i < g_nservices && strcmp(g_services[i].name, name) != 0)
        i++;
    if (i == g_nservices) {
        if (g_nservices == kMaxEntries)
            rc = QV_NOMEM;
        else {
            strcpy(g_services[i].name, name);
            g_nservices++;
        }
    }
    if (rc == QV_OK)
        g_services[i].service = service;
    pthread_mutex_unlock(&g_lock);
    return rc;
}

extern "C" QVStatus qvkRegisterExtension(const QVKExtensionDef *def)
{
    if (!def || !valid_name(def->name))
        return QV_INVALID;
    pthread_mutex_lock(&g_lock);
    QVStatus rc = QV_OK;
    int i = 0;
    while (i < g_nextensions && strcasecmp(g_extnames[i], def->name) != 0)
        i++;
    if (i == g_nextensions) {
        if (g_nextensions == kMaxEntries)
            rc = QV_NOMEM;
        else
            g_nextensions++;
    }
    if (rc == QV_OK) {
        strcpy(g_extnames[i], def->name);
        g_extensions[i] = *def;
        g_extensions[i].name = g_extnames[i];
    }
    pthread_mutex_unlock(&g_lock);
    return rc;
}

void *qvk_Service(const char *name)
{
    if (!name)
        return nullptr;
    void *found = nullptr;
    pthread_mutex_lock(&g_lock);
    for (int i = 0; i < g_nservices; i++)
        if (strcmp(g_services[i].name, name) == 0) {
            found = g_services[i].service;
            break;
        }
    pthread_mutex_unlock(&g_lock);
    return found;
}

// Entries are never removed, so the returned definition stays valid.
const QVKExtensionDef *qvk_FindExtension(const char *name)
{
    const QVKExtensionDef *found = nullptr;
    pthread_mutex_lock(&g_lock);
    for (int i = 0; i < g_nextensions; i++)
        if (strcasecmp(g_extnames[i], name) == 0) {
            found = &g_extensions[i];
            break;
        }
    pthread_mutex_unlock(&g_lock);
    return found;
}
