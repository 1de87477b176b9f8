/*
 * string_instance.h - what the string operations read from the instance and
 * the execution block: the null regime, the NLS object, the transcode-error
 * mode, the quiet flag and the transcoder cache.  C++ only.
 */
#ifndef VEXA_VALUES_STRING_INSTANCE_H
#define VEXA_VALUES_STRING_INSTANCE_H

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "values/strings/string_runtime.h"

namespace vexa::strings {

constexpr uint8_t kAnsiModeBit = 0x1; /* byte 0 of the option bytes */

inline bool ansiOptions(const uint8_t *options) { return options && (options[0] & kAnsiModeBit); }

/* Read at the moment of each operation: the option may change between runs. */
inline bool ansiMode(const void *vexa)
{
    return vexa && ansiOptions(static_cast<const VEXA_INT *>(vexa)->parmFlags);
}

inline void *nlsOf(const void *vexa)
{
    return vexa ? static_cast<const VEXA_INT *>(vexa)->nls : nullptr;
}

} // namespace vexa::strings

#endif
