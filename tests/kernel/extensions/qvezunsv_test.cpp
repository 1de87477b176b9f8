// The format service qvezunsv: the user-defined formats a program names,
// written as XML that a format object elsewhere applies to the same
// formats; built-in and unknown names are left out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <qvkernel/runtime/qvefmt.h>
#include <qvkernel/runtime/qvezunsv.h>
#include <qvkernel/kernel/qvstring.h>

#include "comp_env.h"
#include "run_env.h"
#include "test_extensions.h"
#include "vexa_test_env.h"

namespace {

using yaldtest::LoadedExtension;

// Views the char32_t buffer as QVChars without copying, so the pointer lasts only as long as the
// string stays alive and unchanged. It carries no length; callers pass s.size() beside it.
const QVChar *Q(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.data()); }

// Member order matters: both extensions are loaded before factory and service are asked for, and
// the pool is released before the extensions on the way out. Either interface pointer may come
// back null, so a test checks it before use.
struct FormatsEnv {
    LoadedExtension fmt{QVEFMT_EXT_NAME}, svc{QVEZUNSV_EXT_NAME};
    yaldtest::TestPool pool{"qvezunsv test"};
    QVEFMTFactory *factory = static_cast<QVEFMTFactory *>(fmt.interface(QVEFMT_INTERFACE));
    QVEZUNService *service = static_cast<QVEZUNService *>(svc.interface(QVEZUNSV_INTERFACE));

    // 32 QVChars a name, blank padded.
    std::u32string names(const std::vector<std::string> &list)
    {
        std::u32string out;
        for (const std::string &n : list) {
            // The name overwrites the front of a blank block, so it must not exceed 32 characters.
            // "yesno" becomes five letters and 27 blanks, and four names give 128 QVChars in one
            // run.
            std::u32string one(32, U' ');
            for (size_t i = 0; i < n.size(); i++)
                one[i] = char32_t(static_cast<unsigned char>(n[i]));
            out += one;
        }
        return out;
    }
};

std::string render(QVEFMT *f, const char *name, double value)
{
    std::u32string n = yaldtest::q(name);
    const QVEFMTInfo *info = f->ops->Find(f, Q(n), int64_t(n.size()), nullptr, 5, nullptr);
    if (!info)
        return "<none>";
    QVChar out[64];
    size_t len = 0;
    // Width and decimals of 0 leave the choice to the format, so YESNO renders at its declared
    // width of 3.
    if (f->ops->RenderNumber(f, info, 0, 0, value, out, 64, &len) != 0)
        return "<failed>";
    return yaldtest::utf8(out, len);
}

} // namespace

TEST(Qvezunsv, WritesTheNamedUserFormatsAsXmlThatAppliesElsewhere)
{
    FormatsEnv e;
    ASSERT_NE(e.factory, nullptr);
    ASSERT_NE(e.service, nullptr);
    QVEFMT *here = e.factory->ops->Create(e.factory);
    // The label "Yes & so" is longer than the declared width. The XML must carry it whole, while
    // rendering 1 gives just "Yes".
    std::u32string xml = yaldtest::q("<formats><format name=\"YESNO\" width=\"3\"><value match=\"1\">Yes &amp; so</value>"
                                     "<value match=\"0\">No</value></format>"
                                     "<format name=\"$G\" type=\"character\" width=\"6\"><value match=\"F\">Female</value>"
                                     "</format></formats>");
    ASSERT_EQ(here->ops->ApplyXML(here, Q(xml), int64_t(xml.size()), "test", nullptr), 0u);
    // The order here is the order expected in the XML. "yesno" also shows that a lower-case name
    // finds YESNO, and the last two entries add nothing to the output.
    std::u32string names = e.names({"yesno", "$G", "BEST", "NOPE"});
    QVString *out = yaldtest::stringFactory()->ops->Create(yaldtest::stringFactory(), e.pool.pool, nullptr, 0, 0);
    uint64_t word = 2;
    QVEZUNRequest req;
    std::memset(&req, 0, sizeof req);
    req.kind = QVEZUNSV_KIND;
    req.request = QVEZUNSV_REQUEST_XML;
    // Must equal the number of 32-character blocks in names, since the request carries no other
    // length for them.
    req.count = 4;
    req.xml = out;
    req.word = &word;
    req.names = Q(names);
    req.formats = here;
    ASSERT_EQ(e.service->ops->Produce(e.service, nullptr, &req), 0u);
    EXPECT_EQ(req.flags & QVEZUNSV_STATUS_VALID, QVEZUNSV_STATUS_VALID);
    EXPECT_EQ(req.status, 0u);
    std::string text = yaldtest::utf8(out->text, size_t(out->length));
    // YESNO was read without a type but is written with type="numeric", and the ampersand is
    // escaped again.
    EXPECT_EQ(text, "<formats><format name=\"YESNO\" type=\"numeric\" width=\"3\"><value match=\"1\">Yes &amp; so</value>"
                    "<value match=\"0\">No</value></format><format name=\"$G\" type=\"character\" width=\"6\">"
                    "<value match=\"F\">Female</value></format></formats>");
    QVEFMT *there = e.factory->ops->Create(e.factory);
    ASSERT_EQ(there->ops->ApplyXML(there, out->text, out->length, "published", nullptr), 0u);
    EXPECT_EQ(render(there, "YESNO", 1), "Yes");
    EXPECT_EQ(render(there, "YESNO", 0), render(here, "YESNO", 0));
    // The string was created in the environment's pool, so it is destroyed here, before e releases
    // that pool.
    out->ops->Destroy(out);
    here->ops->Destroy(here);
    there->ops->Destroy(there);
}

TEST(Qvezunsv, RefusesABadRequest)
{
    FormatsEnv e;
    QVEZUNRequest req;
    // Clearing leaves xml null, which the second call below depends on.
    std::memset(&req, 0, sizeof req);
    req.kind = QVEZUNSV_KIND;
    req.request = 7;
    EXPECT_EQ(e.service->ops->Produce(e.service, nullptr, &req), QV_INVALID);
    req.request = QVEZUNSV_REQUEST_XML; // no string for the XML
    EXPECT_EQ(e.service->ops->Produce(e.service, nullptr, &req), QV_INVALID);
}
