/*
 * entry_catalogue.cpp - the runtime entries generated code calls: for each
 * its generated-code name, the function registered under it and the
 * prototype that declares it in the unit as a static function pointer
 * (bound from the linkage vector in the prologue).  The prototypes are the
 * contract between the generators that write the calls and the runtime.
 */
#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/prelude.h"
#include "codegen/rtlink.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "codegen/indb_calls.h"
#include "host/identifiers/identifiers_run.h"
#include "host/kernel_access.h"
#include "host/log/log_writers.h"
#include "host/log/stmt_trace.h"
#include "host/run/bind_fnclib.h"
#include "host/run/bind_formats.h"
#include "host/run/exec_start.h"
#include "host/run/frame.h"
#include "host/run/pkgobj.h"
#include "host/run/raisers.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"
#include "runtime/debug/debugger.h"
#include "runtime/output_rows.h"
#include "values/builtins/general_builtins.h"
#include "values/builtins/string_functions.h"
#include "values/convert/convert.h"
#include "values/decimal/decimal_runtime.h"
#include "values/put/put_statement.h"
#include "values/strategy/strategy_string.h"
#include "values/strings/string_runtime.h"

namespace {

// Holds the table of runtime functions that generated code may call and declares the needed ones
// in each unit. Six constant tables pair a name with a function address and a C prototype, and
// kGroups makes them reachable by group number. The declaring functions near the end pick groups
// from the compile mode and from what the unit uses, and pass each row to qved_rtlDeclDef, while
// qved_entryGroup hands the same rows to other callers. C source mode leaves out the driver,
// language and package groups but not the function library or decimal ones.
#define E(name, fn, proto) {name, reinterpret_cast<void (*)(void)>(&fn), proto}

// The cast in E drops the function's real type, so the C++ compiler cannot compare a prototype
// with the function it describes; a changed signature must be changed in the text as well, and in
// the generators that write the calls. The %s marks where the pointer's name belongs: for _pow the
// declaration reads static double (*_pow)(double, double). _bstrmov returns nothing, while
// _bstrmov2 returns a string pointer and can therefore stand inside a larger expression.
const VexaEntryDecl kDriver1[] = {
    E("_bstrmov", qved_bstrmov, "static void (*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *)"),
    E("_blankchar", qved_blankchar, "static int (*%s)(QVExtensionh qvnlsh, int cei)"),
    E("_bstrmov2", qved_bstrmov2, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *)"),
    E("_cstrcat", qved_cstrcat, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *)"),
    E("_cstrcmp", qved_cstrcmp, "static int (*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *, int8_t *)"),
    E("_cstrtrimcat", qved_cstrtrimcat, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *)"),
    E("_ctrim", qved_ctrim, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_CHARSTRING *res, struct VEXAC_CHARSTRING *str)"),
    E("_startINDBYALD", qved_startINDBYALD, "static void (*%s)(struct VEXAC_EXEC*, void*, void*)"),
    E("_endINDBYALD", qved_endINDBYALD, "static QVStatus (*%s)(void *tl)"),
    E("_fb", qved_fb, "static void (*%s)(char c, char *str, int64_t len)"),
    E("_ft", qved_ft, "static void (*%s)(QVChar c, QVChar *str, int64_t len)"),
    E("_pow", qved_pow, "static double (*%s)(double, double)"),
    E("_strmov2", qved_strmov2, "static struct VEXAC_STRING *(*%s)(struct VEXAC_STRING *, struct VEXAC_STRING *)"),
    E("_strtrimcat", qved_strtrimcat, "static struct VEXAC_STRING *(*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *)"),
    E("_trim", qved_trim, "static struct VEXAC_STRING* (*%s)(struct VEXAC_STRING*, struct VEXAC_STRING*)"),
};

// Converters to and from VEXAC_CHARSTRING take the VEXAC_EXEC pointer first and the void * handle
// second, while rows of kDecimal that take both have them the other way round. C converts void *
// to and from other object pointers silently, so a swapped pair would compile. An int8_t passed by
// value is the null indicator of an input, and an int8_t * lets one come back. Integers travel as
// intmax_t, so one entry serves every integer width. _qvmalloc is bound to qved_allocr, so search
// by the function and not only by the name.
const VexaEntryDecl kLang1[] = {
    E("_objupdate", qved_objupdate, "static void *(*%s)(void *, void *, void *)"),
    E("_objdec", qved_objdec, "static void (*%s)(void *, void **)"),
    E("_objinc", qved_objinc, "static void (*%s)(void *)"),
    E("_objdec2", qved_objdec2, "static void (*%s)(void *)"),
    E("_allocpkg", qved_allocpkg, "static void *(*%s)(void *, void *)"),
    E("_allocscope", qved_allocscope, "static void (*%s)(void *, void *, void *, void *, const void *, int, int)"),
    E("_arrbound", qved_arrbound, "static void (*%s)( struct VEXA_INT *vexa, struct VEXAC_EXEC *gcb, int nlen, const QVChar *name, int badidx, int posn, int lo, int hi)"),
    E("_arrdim", qved_arrdim, "static void (*%s)( struct VEXA_INT *vexa, struct VEXAC_EXEC *gcb, int nlen, const QVChar *name, int dim)"),
    E("_btrace", qved_btrace, "static void (*%s)(void *t, struct VEXAC_ESTMT *estmt)"),
    E("_cfreestr", qved_cfreestr, "static void (*%s)(void *)"),
    E("_localalloc", qved_localAlloc, "static void *(*%s)(void *, void *, void *, size_t, int)"),
    E("_localfree", qved_localFree, "static void (*%s)(void *, void *)"),
    E("_blockalloc", qved_blockAlloc, "static void *(*%s)(void *, void *, void *, size_t, int)"),
    E("_blockfree", qved_blockFree, "static void (*%s)(void *, void *)"),
    E("_stackcheck", qved_stackCheck, "static void (*%s)(void *, void *, int, const QVChar *)"),
    E("_commit", qved_commit, "static void (*%s)(struct VEXA_INT *vexa)"),
    E("_cstrmov", qved_cstrmov, "static void (*%s)(struct VEXAC_EXEC *gcb, void *t, const struct VEXAC_CHARSTRING * const s1, struct VEXAC_CHARSTRING *s2)"),
    E("_cstrmov2", qved_cstrmov2, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_EXEC *, void *, const struct VEXAC_CHARSTRING * const, struct VEXAC_CHARSTRING *)"),
    E("_cstrtof", qved_cstrtof, "static double (*%s)(struct VEXAC_EXEC *, void *, struct VEXAC_CHARSTRING *, int8_t *)"),
    E("_cstrtoi", qved_cstrtoi, "static intmax_t (*%s)(struct VEXAC_EXEC *, void *, struct VEXAC_CHARSTRING *, int8_t *)"),
    E("_cstrtostr", qved_cstrtostr, "static struct VEXAC_STRING * (*%s)(struct VEXAC_EXEC *, void *, struct VEXAC_CHARSTRING *, struct VEXAC_STRING *)"),
    E("_datecmp", qved_datecmp, "static int (*%s)(struct tagQVTS_DATE_STRUCT *, int, struct tagQVTS_DATE_STRUCT *, int, int8_t *)"),
    E("_datemov", qved_datemov, "static struct tagQVTS_DATE_STRUCT * (*%s)(struct tagQVTS_DATE_STRUCT *, int,struct tagQVTS_DATE_STRUCT *, int8_t *)"),
    E("_datetocstr", qved_datetocstr, "static struct VEXAC_CHARSTRING * (*%s)(struct VEXAC_EXEC *, void *, struct tagQVTS_DATE_STRUCT *, int8_t,struct VEXAC_CHARSTRING *)"),
    E("_dblmiss2ind", qved_dblmiss2ind, "static int8_t (*%s)(double)"),
    E("_debvar", qved_debvar, "static void (*%s)(void *, void *, void *, int, void *)"),
    E("_debvars", qved_debvars, "static void (*%s)(void *, void *)"),
    E("_doloopiter", qved_doloopiter, "static int (*%s)(struct VEXA_INT *vexa, const QVChar *iname)"),
    E("_doloopmsg", qved_doloopmsg, "static int (*%s)(struct VEXA_INT *vexa, int locn, double from, int8_t find, double to, int8_t tind, double by, int8_t bind)"),
    E("_dolooprounding", qved_dolooprounding, "static int (*%s)(struct VEXA_INT *vexa, int lno, double byval, const QVChar *iname)"),
    E("_dtocstr", qved_dtocstr, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_EXEC *, void *, double, int8_t, struct VEXAC_CHARSTRING *)"),
    E("_dtostr", qved_dtostr, "static struct VEXAC_STRING * (*%s)(void *, double, int8_t, struct VEXAC_STRING *)"),
    E("_error", qved_error, "static void (*%s)(struct VEXAC_EXEC *gcb)"),
    E("_etrace", qved_etrace, "static void (*%s)(void *t, struct VEXAC_ESTMT *estmt)"),
    E("_freescope", qved_freescope, "static void (*%s)(void *, void *, int)"),
    E("_freestr", qved_freestr, "static void (*%s)(void *)"),
    E("_ind2dblmiss", qved_ind2dblmiss, "static double (*%s)(int8_t)"),
    E("_initexec", qved_initexec, "static void (*%s)(void *, void *, void *, void *, void *, void (*)(), void (*)())"),
    E("_initgcb", qved_initgcb, "static void (*%s)(void *t, void *g)"),
    E("_initind", qved_initind, "static void (*%s)(void *, int, int)"),
    E("_iovflow", qved_iovflow, "static void (*%s)(void *h, void *g, intmax_t i)"),
    E("_iovflow2", qved_iovflow2, "static void (*%s)(void *h, void *g, double d)"),
    E("_iscancel", qved_iscancel, "static int (*%s)(void *, void *)"),
    E("_itocstr", qved_itocstr, "static struct VEXAC_CHARSTRING *(*%s)(struct VEXAC_EXEC *, void *, intmax_t, int8_t, struct VEXAC_CHARSTRING *)"),
    E("_itostr", qved_itostr, "static struct VEXAC_STRING * (*%s)(void *, intmax_t, int8_t, struct VEXAC_STRING *)"),
    E("_longjump", qved_longjump, "static void (*%s)(void*, struct VEXAC_EXEC*, int )"),
    E("_makepool", qved_makepool, "static void *(*%s)(void *, void*, uint64_t, const char *, const char*)"),
    E("_nullref", qved_nullref, "static int (*%s)(struct VEXA_INT*, struct VEXAC_EXEC*)"),
    E("_ptrace", qved_ptrace, "static int (*%s)(void*, struct VEXAC_ESTMT*)"),
    E("_put", qved_put, "static void (*%s)(void *, void *, struct VEXAC_STRING *, QVChar *, int, ...)"),
    E("_rollback", qved_rollback, "static void (*%s)(struct VEXA_INT*)"),
    E("_stopmsg", qved_stopmsg, "static void (*%s)(struct VEXA_INT*, int, int, int)"),
    E("_strtocstr", qved_strtocstr, "static struct VEXAC_CHARSTRING * (*%s)(struct VEXAC_EXEC *, void *, struct VEXAC_STRING *, struct VEXAC_CHARSTRING *)"),
    E("_strtof", qved_strtof, "static double (*%s)(void *, struct VEXAC_STRING *,int8_t *)"),
    E("_strtoi", qved_strtoi, "static intmax_t (*%s)(void *, struct VEXAC_STRING *,int8_t *)"),
    E("_timecmp", qved_timecmp, "static int (*%s)(struct tagQVTS_TIMESTAMP_STRUCT *, int, struct tagQVTS_TIMESTAMP_STRUCT *, int, int8_t *)"),
    E("_timemov", qved_timemov, "static struct tagQVTS_TIMESTAMP_STRUCT * (*%s)(struct tagQVTS_TIMESTAMP_STRUCT *, int,struct tagQVTS_TIMESTAMP_STRUCT *, int8_t *)"),
    E("_timestampcmp", qved_timestampcmp, "static int (*%s)(struct tagQVTS_TIMESTAMP_STRUCT *, int, struct tagQVTS_TIMESTAMP_STRUCT *, int, int8_t *)"),
    E("_timestamptocstr", qved_timestamptocstr, "static struct VEXAC_CHARSTRING * (*%s)(struct VEXAC_EXEC *, void *, struct tagQVTS_TIMESTAMP_STRUCT *, int8_t,struct VEXAC_CHARSTRING *)"),
    E("_timetocstr", qved_timetocstr, "static struct VEXAC_CHARSTRING * (*%s)(struct VEXAC_EXEC *, void *, struct tagQVTS_TIMESTAMP_STRUCT *, int8_t,struct VEXAC_CHARSTRING *)"),
    E("_qvAtomicGet", qved_qvAtomicGet, "static int (*%s)(void *)"),
    E("_qvGetHandle", qved_qvGetHandle, "static void *(*%s)(void)"),
    E("_qvmalloc", qved_allocr, "static void *(*%s)(void *, void *, void *, unsigned, int, void *)"),
    E("_vstralloc", qved_vstralloc, "static void (*%s)(void *, struct VEXAC_STRING *)"),
};

// Declared only for a unit compiled with a package name, and never in C source mode. The handles
// are plain void *, so the generated unit needs no declaration of the extension types.
const VexaEntryDecl kPackage[] = {
    E("_qvExtensionLoad", qved_qvExtensionLoad, "static void *(*%s)(void *, QVChar *, int, void *)"),
    E("_qvsDestroy", qved_qvsDestroy, "static QVStatus (*%s)(void *)"),
    E("_vexaExtCreate", qved_vexaExtCreate, "static void *(*%s)(void *, void *)"),
};

// Declared only when the unit calls a function library, in C source mode too. The binder
// _bind_vexa_qvfnc is not a row here: vexal_defineExterns declares it separately, so a caller that
// lists this group through qved_entryGroup does not see it.
const VexaEntryDecl kFnclib[] = {
    E("_errorchk_qvfnc", qved_errorchk_qvfnc, "static int (*%s)(void *, void *, QVStatus, void *, void *)"),
    E("_func_err", qved_func_err, "static void (*%s)(void *)"),
};

// Decimals pass by pointer, and the caller supplies the place for the result. The arithmetic rows
// share one shape: handle, gcb, left value and indicator, right value and indicator, result and a
// pointer to its indicator. Where two QVTSSMALLINT parameters appear, they are the precision and
// scale pair that qved_genSymPrecisionScale writes as one piece of text, such as 10,2.
// _decsextplus and _decsextmov are bound to the same function, since unary plus only copies its
// operand; the address alone therefore cannot tell the two names apart.
const VexaEntryDecl kDecimal[] = {
    E("_decsextiszero", qved_decsextiszero, "static int (*%s)(void*, const decSext*)"),
    E("_decsextisnegative", qved_decsextisnegative, "static int (*%s)(void*, const decSext*)"),
    E("_decsextispositive", qved_decsextispositive, "static int (*%s)(void*, const decSext*)"),
    E("_decsexttodouble", qved_decsexttodouble, "static double (*%s)(void*, struct VEXAC_EXEC*, const decSext*)"),
    E("_decsextcomparedecsext", qved_decsextcomparedecsext, "static int (*%s)(void*, struct VEXAC_EXEC*, const decSext*, const decSext*)"),
    E("_icomparedecsext", qved_icomparedecsext, "static int (*%s)(void*, struct VEXAC_EXEC*, intmax_t, const decSext*)"),
    E("_decsextcomparei", qved_decsextcomparei, "static int (*%s)(void*, struct VEXAC_EXEC*, decSext*, intmax_t)"),
    E("_decsextplusplus", qved_decsextplusplus, "static decSext* (*%s)(void*, struct VEXAC_EXEC*, QVTSSMALLINT, QVTSSMALLINT, decSext*, int8_t*)"),
    E("_decsextplusequaldecsext", qved_decsextplusequaldecsext, "static decSext* (*%s)(void*, struct VEXAC_EXEC*, QVTSSMALLINT, QVTSSMALLINT, decSext*, int8_t*, const decSext*)"),
    E("_decsextplusequalf", qved_decsextplusequalf, "static decSext* (*%s)(void*, struct VEXAC_EXEC*, QVTSSMALLINT, QVTSSMALLINT, decSext*, int8_t*, double)"),
    E("_iplusequaldecsext", qved_iplusequaldecsext, "static intmax_t (*%s)(void*, struct VEXAC_EXEC*, intmax_t, int8_t*, const decSext *)"),
    E("_decsexttostr", qved_decsexttostr, "static struct VEXAC_STRING *(*%s)(void*, struct VEXAC_EXEC*, QVTSSMALLINT, QVTSSMALLINT, decSext*, int8_t, struct VEXAC_STRING*)"),
    E("_decsexttocstr", qved_decsexttocstr, "static struct VEXAC_CHARSTRING *(*%s)(void*, struct VEXAC_EXEC*, QVTSSMALLINT, QVTSSMALLINT, decSext*,int8_t,struct VEXAC_CHARSTRING*)"),
    E("_decsexttoi", qved_decsexttoi, "static intmax_t (*%s)(void*, struct VEXAC_EXEC*, const decSext*, int8_t,int8_t*)"),
    E("_decsexttof", qved_decsexttof, "static double (*%s)(void*, struct VEXAC_EXEC*, const decSext*, int8_t,int8_t*)"),
    E("_strtodecsext", qved_strtodecsext, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,struct VEXAC_STRING*,decSext*, int8_t*)"),
    E("_cstrtodecsext", qved_cstrtodecsext, "static decSext *(*%s)(void *tp, struct VEXAC_EXEC *gcb, struct VEXAC_CHARSTRING *str, decSext *dec, int8_t *dec_ind)"),
    E("_itodecsext", qved_itodecsext, "static decSext* (*%s)(void*, struct VEXAC_EXEC*, intmax_t, int8_t,decSext*, int8_t*)"),
    E("_ftodecsext", qved_ftodecsext, "static decSext* (*%s)(void*, struct VEXAC_EXEC*, double, int8_t,decSext*, int8_t*)"),
    E("_nulltodecsext", qved_nulltodecsext, "static decSext* (*%s)(void*, struct VEXAC_EXEC*, decSext*, int8_t*)"),
    E("_decsextcmp", qved_decsextcmp, "static int (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t, int8_t*)"),
    E("_decsextmov", qved_decsextmov, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextassign", qved_decsextassign, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,const decSext*, int8_t, QVTSSMALLINT, QVTSSMALLINT, decSext*, int8_t*)"),
    E("_chartodecsextround", qved_chartodecsextround, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,const char*,QVStrSize, QVTSSMALLINT, QVTSSMALLINT, decSext*,int8_t*)"),
    E("_decsextplus", qved_decsextmov, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextminus", qved_decsextminus, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextadd", qved_decsextadd, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextsub", qved_decsextsub, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextmult", qved_decsextmult, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextdiv", qved_decsextdiv, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextmax", qved_decsextmax, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextmin", qved_decsextmin, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextsumadd", qved_decsextsumadd, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextsumsub", qved_decsextsumsub, "static decSext* (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,decSext*, int8_t*)"),
    E("_decsextor", qved_decsextor, "static QVTSINTEGER (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,int8_t*)"),
    E("_decsextand", qved_decsextand, "static QVTSINTEGER (*%s)(void*, struct VEXAC_EXEC*,decSext*, int8_t,decSext*, int8_t,int8_t*)"),
};

// _maxf and _minf take a count, two doubles and then a variable list. C does not convert arguments
// in such a list to double, so the generated call has to pass real doubles there; an int would be
// read wrongly. The substring entries ending in 3 take one more int and indicator pair than those
// ending in 2. _strgrow, _cstrgrow and the two YALDStr initializers are bound to functions whose
// names do not follow the qved_ pattern of the other rows.
const VexaEntryDecl kDriver2[] = {
    E("_bstrtocstr", qved_bstrtocstr, "static struct VEXAC_CHARSTRING * (*%s)(void *, struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *)"),
    E("_bstrtostr", qved_bstrtostr, "static struct VEXAC_STRING * (*%s)(void *, struct VEXAC_CHARSTRING *, struct VEXAC_STRING *)"),
    E("_datetostr", qved_datetostr, "static struct VEXAC_STRING * (*%s)(void *, struct tagQVTS_DATE_STRUCT *, int8_t,struct VEXAC_STRING *)"),
    E("_timetostr", qved_timetostr, "static struct VEXAC_STRING * (*%s)(void *, struct tagQVTS_TIMESTAMP_STRUCT *, int8_t,struct VEXAC_STRING *)"),
    E("_timestamptostr", qved_timestamptostr, "static struct VEXAC_STRING * (*%s)(void *, struct tagQVTS_TIMESTAMP_STRUCT *, int8_t,struct VEXAC_STRING *)"),
    E("_nulltostr", qved_nulltostr, "static struct VEXAC_STRING * (*%s)(void *, struct VEXAC_STRING *)"),
    E("_nulltocstr", qved_nulltocstr, "static struct VEXAC_CHARSTRING *(*%s)(void *, struct VEXAC_CHARSTRING *)"),
    E("_nulltobstr", qved_nulltobstr, "static struct VEXAC_CHARSTRING *(*%s)(void *, struct VEXAC_CHARSTRING *)"),
    E("_maxf", qved_maxf, "static double (*%s)(int, double, double, ...)"),
    E("_minf", qved_minf, "static double (*%s)(int, double, double, ...)"),
    E("_getgcb", qved_getgcb, "static void *(*%s)(void *)"),
    E("_strgrow", qvedStringGrow, "static QVStrSize (*%s)(struct VEXAC_STRING *, QVTSLEN)"),
    E("_cstrgrow", qvedCharStringGrow, "static QVTSLEN (*%s)(struct VEXAC_CHARSTRING *, QVTSLEN)"),
    E("_cpsubstr2", qved_cpsubstr2, "static void (*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *, int, int8_t)"),
    E("_cpsubstr3", qved_cpsubstr3, "static void (*%s)(struct VEXAC_CHARSTRING *, struct VEXAC_CHARSTRING *, int, int8_t, int, int8_t)"),
    E("_psubstr2", qved_psubstr2, "static void (*%s)(struct VEXAC_STRING *, struct VEXAC_STRING *, int, int8_t)"),
    E("_psubstr3", qved_psubstr3, "static void (*%s)(struct VEXAC_STRING *, struct VEXAC_STRING *, int, int8_t, int, int8_t)"),
    E("_curscope", qved_curscope, "static void *(*%s)(void *)"),
    E("_globalscope", qved_globalscope, "static void *(*%s)(void *)"),
    E("_freepkg", qved_freepkg, "static void (*%s)(void *, void *, int, int)"),
    E("_YALDStrCharInit", YALDStrCharInit, "static QVStatus (*%s)(struct VEXA_INT *, struct VEXAC_EXEC *, NLScei, QVPoolh, char *, QVTSLEN, QVTSLEN, QVTSLEN, QVTSLEN, QVFlags, YALDString *)"),
    E("_YALDStrBinaryInit", YALDStrBinaryInit, "static QVStatus (*%s)(struct VEXA_INT *, struct VEXAC_EXEC *, QVPoolh, char *, QVTSLEN, QVTSLEN, QVTSLEN, QVTSLEN, QVFlags, YALDString *)"),
    E("_logParmValues", qved_logParmValues, "static void (*%s)(Loggerp log, const QVChar*, ...)"),
    E("_logStrings", qved_logStrings, "static void (*%s)(Loggerp log, ...)"),
    E("_debug", qved_debug, "static void (*%s)(struct VEXAC_EXEC*, void*, int)"),
    E("_obindout", qved_obindout,
      "static void (*%s)(struct VEXAC_EXEC*, void*, struct VEXA_HTBL*, QVChar*, int, void*, void*, int, int )"),
};
#undef E

// Takes the table by reference, so the row count comes from its type at compile time. A new row is
// counted without further edits, and passing a mere pointer does not compile.
template <size_t N> constexpr int32_t count(const VexaEntryDecl (&)[N]) { return int32_t(N); }

// Tables of different lengths have different array types; a pointer with a count lets them sit
// together in one array.
struct Group {
    // Points at one of the constant tables above, which live as long as the program, so nothing
    // here is owned or freed.
    const VexaEntryDecl *rows;
    int32_t n;
};

// The position in this array is the group number, so the order must match the VEXA_ENTRIES_
// constants; two swapped entries would compile and declare the wrong functions. The fixed size
// catches one table too many at compile time, but one too few would leave a group with null rows
// and a count of 0.
const Group kGroups[VEXA_ENTRY_GROUPS] = {
    {kDriver1, count(kDriver1)}, {kLang1, count(kLang1)},     {kPackage, count(kPackage)},
    {kFnclib, count(kFnclib)},   {kDecimal, count(kDecimal)}, {kDriver2, count(kDriver2)}};

// Registers each row of a group with the unit, in table order. The group number is not checked
// here, because the callers below pass constants; a number from elsewhere should go through
// qved_entryGroup, which does check it.
void declare(comp *c, int32_t group)
{
    const Group &g = kGroups[group];
    for (int32_t i = 0; i < g.n; i++)
        qved_rtlDeclDef(c, g.rows[i].name, reinterpret_cast<void *>(g.rows[i].address), g.rows[i].prototype);
}


} // namespace

extern "C" {

// Gives read-only access to a group's rows for callers that need the catalogue without declaring
// anything. The returned table is static and must not be freed. The count is optional, so n may be
// null.
const VexaEntryDecl *qved_entryGroup(int32_t group, int32_t *n)
{
    // A number outside the groups yields a null table and a count of 0, so a loop over the count
    // simply does nothing.
    if (group < 0 || group >= VEXA_ENTRY_GROUPS) {
        if (n) *n = 0;
        return nullptr;
    }
    if (n) *n = kGroups[group].n;
    return kGroups[group].rows;
}

// Declares the first part of the driver's entries. It keeps no record of having run, so it is up
// to the caller to invoke it once per unit.
void qved_declareDriverEntries1(comp *c)
{
    // In C source mode the driver entries are left out altogether, so code written in that mode
    // cannot rely on these pointers being declared by this call.
    if (!qved_cgCSource(c)) declare(c, VEXA_ENTRIES_DRIVER1);
}

// The counterpart for the second driver table. It is a separate call, so the caller decides what
// is declared between the two parts.
void qved_declareDriverEntries2(comp *c)
{
    if (!qved_cgCSource(c)) declare(c, VEXA_ENTRIES_DRIVER2);
}

// Declares what the program itself needs, as opposed to the driver around it. The tests are
// independent of each other: an ordinary unit without extras gets the language group alone, while
// a C source unit that uses decimals gets the decimal group alone.
void vexal_defineExterns(comp *c)
{
    const bool src = qved_cgCSource(c);
    if (!src) declare(c, VEXA_ENTRIES_LANG1);
    // Without a package name the package entries are left out, so generators may write calls to
    // them only in a package compile.
    if (!src && c->vexa->packageFullName) declare(c, VEXA_ENTRIES_PACKAGE);
    // This test does not look at src, because the function library pointers are needed in both
    // modes as soon as the unit contains such a call.
    if (qved_unitCallsFnclib(c)) {
        declare(c, VEXA_ENTRIES_FNCLIB);
        // The binder of the call blocks, declared with the program's
        // library calls in C source as well.
        qved_rtlDeclDef(c, "_bind_vexa_qvfnc", reinterpret_cast<void *>(&qved_bind_vexa_qvfnc),
                        "static void (*%s)(void*, void*)");
    }
    // Depends on the decimal flag alone and ignores the C source mode. Code that writes a decimal
    // call, such as _decsexttodouble in qved_genDoubleForm, relies on this flag having been set
    // before the externs are declared.
    if (c->vexa->flags & VEXA_INT_DECIMAL) declare(c, VEXA_ENTRIES_DECIMAL);
}

} // extern "C"
