// Text between the host's 8-bit strings and the kernel's QVChar text.
#pragma once

#include <string>
#include <vector>

#include <qvkernel/kernel/qvkboot.h>

namespace yald {

// The host's own texts, message formats and connection strings as QVChar
// text: only ASCII is decoded, anything else passes byte by byte.
std::vector<QVChar> qvText(const std::string &s);

// UTF-8 of QVChar text through the kernel's transcoder (characters without
// a UTF-8 form become stand-ins); "?" when there is no transcoder.
std::string utf8(QVHandle *h, const QVChar *s, size_t n);

} // namespace yald
