/*
 * strategy_tables.cpp - the two operation tables of strategy strings, in
 * slot order.
 */
#include "values/strategy/strategy_string.h"

extern "C" {

// The initialisers are positional and strMove and strCopy share a signature, so swapping those two
// entries would still compile.
const YALDStringStrategy gYALDCStrStrategy = {
    _YALDNullToCStr,     _YALDCharToCStr,     _YALDQVCharToCStr, _YALDVEXACStrToCStr,
    _YALDVEXAStrToCStr,  _YALDFloatToCStr,    _YALDCStrMove,     _YALDCStrCopy,
    _YALDCStrToVEXACStr, _YALDCStrToVEXAStr,  _YALDCStrToFloat,  _YALDStrGrow,
    _YALDCStrBlankPad,
};

// Here strMove and strCopy are both _YALDBStrCopy, while _YALDStrGrow also serves the character
// table and must suit both kinds.
const YALDStringStrategy gYALDBStrStrategy = {
    _YALDNullToBStr,     _YALDCharToBStr,     _YALDQVCharToBStr, _YALDVEXACStrToBStr,
    _YALDVEXAStrToBStr,  _YALDFloatToBStr,    _YALDBStrCopy,     _YALDBStrCopy,
    _YALDBStrToVEXACStr, _YALDBStrToVEXAStr,  _YALDBStrToFloat,  _YALDStrGrow,
    _YALDBStrBlankPad,
};

} // extern "C"
