// The kernel's scripted in-database gateway as the tests drive it: loaded
// while a ScriptedGateway lives, its script set, what it received read.
#pragma once

#include <qvkernel/tables/qvcatlib.h>
#include <qvkernel/tables/qviog.h>

#include <string>

namespace yaldtest {

struct ScriptedGateway {
    ScriptedGateway();
    ~ScriptedGateway();
    ScriptedGateway(const ScriptedGateway &) = delete;
    ScriptedGateway &operator=(const ScriptedGateway &) = delete;
    QVExtension *ext;
};

// The control of the gateway a ScriptedGateway holds.
QVIOGScriptControl *gatewayScript();
// What the gateway received since its script was set.
std::string received();
const QVCatLibService *catlib();
// Defines the library of a catalog (test assertion on failure).
void defineCatalog(const std::string &cat, const std::string &constr);

} // namespace yaldtest
