/*
 * hostext.h - what the kernel's host extensions share among themselves.
 */
#ifndef QVKERNEL_SRC_HOSTEXT_HOSTEXT_H
#define QVKERNEL_SRC_HOSTEXT_HOSTEXT_H

#include <qvkernel/runtime/qvexml.h>

/* The XML parser factory, for extensions that read XML themselves. */
QVEXMLFactory *qvk_XmlFactory(void);

#endif
