/*
 * Loads the gateway extension and keeps its control in one pointer shared by the whole file, which
 * gatewayScript hands out and received calls through. Call received only while a ScriptedGateway
 * with a loaded extension lives.
 */
#include "scripted_gateway.h"

#include <gtest/gtest.h>

#include <vector>

#include "comp_env.h"
#include "vexa_test_env.h"

namespace yaldtest {

namespace {
// Set by the constructor and cleared by the destructor, so keep one ScriptedGateway at a time.
QVIOGScriptControl *gControl;
}

ScriptedGateway::ScriptedGateway()
{
    std::u32string n = q("qviog"), i = q("QVIOGSCRIPT");
    ext = yaldTestKernel()->ExtLoad(reinterpret_cast<const QVChar *>(n.data()), n.size(), nullptr);
    gControl = ext ? static_cast<QVIOGScriptControl *>(
                         ext->ops->Interface(ext, reinterpret_cast<const QVChar *>(i.data()), i.size(), nullptr))
                   : nullptr;
}

ScriptedGateway::~ScriptedGateway()
{
    if (ext)
        ext->ops->Destroy(ext);
    gControl = nullptr;
}

QVIOGScriptControl *gatewayScript() { return gControl; }

std::string received()
{
    // The first call passes no buffer and learns the length; the second fills one of n + 1 bytes.
    size_t n = gatewayScript()->ops->Received(gatewayScript(), nullptr, 0);
    std::vector<char> buf(n + 1);
    gatewayScript()->ops->Received(gatewayScript(), buf.data(), buf.size());
    return buf.data();
}

const QVCatLibService *catlib()
{
    return static_cast<const QVCatLibService *>(yaldTestKernel()->Service(QVCATLIB_SERVICE));
}

void defineCatalog(const std::string &cat, const std::string &constr)
{
    std::u32string c = q(cat), s = q(constr);
    ASSERT_EQ(catlib()->Define(reinterpret_cast<const QVChar *>(c.data()), c.size(),
                               reinterpret_cast<const QVChar *>(s.data()), s.size()),
              0u);
}

} // namespace yaldtest
