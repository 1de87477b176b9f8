/*
 * registry.h - lets a stand-in service or in-process extension register
 * itself from its own source file, without touching the kernel's start-up.
 *
 *   static MyService svc = {...};
 *   QVK_REGISTER_SERVICE("qvnls", &svc)           // QVHandle.Service("qvnls")
 *
 *   static const QVKExtensionDef def = {"qvstring", 5, 1, 1, lookup};
 *   QVK_REGISTER_EXTENSION(def)                   // QVHandle.ExtLoad("qvstring")
 *
 * Registration runs when the library (or executable) holding the file is
 * loaded, before main; qvkInit, Service and ExtLoad see every registration.
 * Use the macros at file scope, at most once per line.  The registered
 * objects must live as long as the process (static storage).
 */
#ifndef QVKERNEL_SRC_REGISTRY_H
#define QVKERNEL_SRC_REGISTRY_H

#include <qvkernel/kernel/qvkboot.h>

#define QVK_REG_CAT2(a, b) a##b
#define QVK_REG_CAT(a, b) QVK_REG_CAT2(a, b)

#define QVK_REGISTER_SERVICE(name, ptr)                                            \
    __attribute__((constructor)) static void QVK_REG_CAT(qvk_reg_service_, __LINE__)(void) \
    {                                                                              \
        qvkRegisterService((name), (void *)(ptr));                                 \
    }

#define QVK_REGISTER_EXTENSION(def)                                                \
    __attribute__((constructor)) static void QVK_REG_CAT(qvk_reg_extension_, __LINE__)(void) \
    {                                                                              \
        qvkRegisterExtension(&(def));                                              \
    }

#endif
