/*
 * codegen.h - the code generator's driver and the writers of a unit's own
 * program text: the program data vector and every symbol's storage, the
 * method prototypes and string descriptor initialisation, the methods as
 * C functions, and the prologue and epilogue.
 */
#ifndef VEXA_CODEGEN_CODEGEN_H
#define VEXA_CODEGEN_CODEGEN_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the generator. */
#define VEXA_MSG_CG_INTERNAL   0x817ff2b8u /* (length, where) an internal step failed */
#define VEXA_MSG_CG_NOFILE     0x817ff31bu /* (length, name) the C source file cannot be opened */
#define VEXA_MSG_CG_NOMODULE   0x817ff380u /* the unit did not compile */
#define VEXA_MSG_CG_PENDING    0x817ffe01u /* (8-bit text) a piece of generation is not available yet */
#define VEXA_MSG_CG_STMT_KIND  0x817ffe03u /* (kind, line) the statement that could not be generated */

/* Turns the checked program into one unit, compiles it and leaves the
 * module and the session in the instance: 0 success, 2 failure, 4
 * generation switched off or stopped, 0x817ff30a no session. */
int32_t qved_code(comp *c);

/* Indicator slots of comp's variable array (counters from 30). */
void qved_assignIndSlots(comp *c);

/* Declarations of one scope: members of `struct _pdv` under GLOBALDEC,
 * locals otherwise. */
void qved_genDecs(comp *c, htbl *scope);
/* A C function's frame starts: none of its locals is on the stack yet but
 * the scratch locals of the checked integer operators, which it declares. */
void qved_genFrameStart(comp *c);
/* The releases of a scope's locals that live in the run's pool. */
void qved_genPooledFrees(comp *c, htbl *scope);
/* The file-scope constants and handles after `struct _pdv`. */
void qved_genGlobals(comp *c);
/* A host object handle "_obj%d" at file scope; its name goes into the
 * name record (text from the compile pool). */
void qved_genExtName(comp *c, Sym *s, ObjInfo *name);
/* The constant data of one string or binary literal, and a literal's text
 * as C initialiser text. */
void StringConsData(comp *c, Sym *desc, Sym *literal);
void GenCSourceString(comp *c, Sym *literal);

/* Prototypes and signatures. */
void qved_genMethodPrototypes(comp *c);
void qved_genProto(comp *c, MethodRec *m);
/* A method of many parameters takes them in an argument block
 * (qved_cgArgBlock): its struct tag, its definition ahead of the
 * prototypes, and the locals the method's body declares from it. */
void qved_genArgBlockTag(comp *c, MethodRec *m);
void qved_genArgBlockType(comp *c, MethodRec *m);
void qved_genArgBlockLocals(comp *c, MethodRec *m);

/* The run-time initialisation of one string descriptor (literal or null),
 * and of every element descriptor of a string array. */
void InitOneStrBin(comp *c, Sym *desc, Sym *literal);
void GenStringArrayInit(comp *c, Sym *array, SymList *indices);
/* The loop counters of that initialisation, one Int a dimension ("__ai%d"),
 * for the caller to declare. */
SymList *qved_genArrayCounters(comp *c, const struct ArrayRec *array);

/* Over one scope of locals: the string descriptors get their buffers
 * (scalars; arrays are left to the caller), the objects are released at
 * its end, and the large varying strings give their text back. */
void qved_genScopeStringInits(comp *c, htbl *scope);
/* The element descriptors of the scope's string arrays. */
void qved_genScopeStringArrayInits(comp *c, htbl *scope);
void qved_genScopeObjectReleases(comp *c, htbl *scope);
void qved_genScopeStringFrees(comp *c, htbl *scope);

/* Methods, the prologue and the epilogue. */
void MethodStmt(comp *c, Stmt *s);
void GenLinkageFunction(comp *c);
void GenPrologueInit(comp *c);
void GenPrologueCode(comp *c, Stmt *s);
void GenEpilogueCode(comp *c, Stmt *s);

/* The statement writer over a statement list. */
void qved_genStmt(comp *c, Stmt *list);

/* Reports that a piece of generation is not available and stops the
 * compile with VEXA_GENERIC. */
void qved_cgPending(comp *c, const char *what);

#ifdef __cplusplus
}
#endif
#endif
