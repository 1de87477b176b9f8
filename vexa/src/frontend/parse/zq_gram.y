/*
 * zq_gram.y - the yald grammar: 702 rules over 184 terminals.
 *
 * The rules stand in their numbered order (the number is each rule's
 * identity in the tables, the trace and the actions); `atN` are the empty
 * rules that carry an action in the middle of an enclosing rule and reach
 * the enclosing rule's earlier symbols as $0, $-1, ...  The one conflict
 * (ELSE after IF ... THEN stmt) is settled by shifting.
 *
 * bison writes the token codes (zq_gram.h), the tables and one function
 * holding the actions (skeleton zq_tables.m4); frontend/parse/parse_engine.cpp
 * runs them, and runs an action only while no error flag is set.  Values
 * are five words; $k.member reads word 0 of the k-th symbol.  A rule without
 * an action yields $1 (an empty one yields zero).
 */
%expect 1
%skeleton "./zq_tables.m4"

%code {
#include "host/names/names.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_stmt.h"
#include "frontend/parse/stmt_actions.h"
#include "frontend/build/varlists.h"
#include "runtime/qvedset.h"
#include "frontend/compile_services.h"
#include "frontend/build/builders.h"
#include "sema/symtab.h"
#include "frontend/options/options.h"
#include "frontend/parse/program_actions.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
}

%token IDENT 258
%token IDENT_PREFIX 259
%token LITERAL_DATE 260
%token LITERAL_TIME 261
%token LITERAL_TS 262
%token T_ABORT 263
%token T_ALL 264
%token T_AND 265
%token T_AS 266
%token T_BIGINT 267
%token T_BINARY 268
%token T_BY 269
%token T_CALL 270
%token T_CATALOG 271
%token T_CEI 272
%token T_CHAR 273
%token T_CHARACTER 274
%token T_COMMIT 275
%token T_CONCAT 276
%token T_CONTINUE 277
%token T_DATA 278
%token T_DATE 279
%token T_DCL 280
%token T_DECIMAL 281
%token T_DECLARE 282
%token T_DELETE 283
%token T_DESCENDING 284
%token T_DIM 285
%token T_DO 286
%token T_DOUBLE 287
%token T_DROP 288
%token T_YALD_OPTIONS 289
%token T_ELIF 290
%token T_ELSE 291
%token T_END 292
%token T_ENDDATA 293
%token T_ENDPACKAGE 294
%token T_ENDTABLE 295
%token T_ENDTHREAD 296
%token T_EQ 297
%token T_ERROR 298
%token T_ESCAPE 299
%token T_FLOAT 300
%token T_FORMAT_NAME 301
%token T_FORWARD 302
%token T_FROM 303
%token T_FUNCTION 304
%token T_GE 305
%token T_GOTO 306
%token T_GT 307
%token T_HAVING 308
%token T_IDENTITY 309
%token T_IF 310
%token T_IN 311
%token T_INDSNAME 312
%token T_INDSNUM 313
%token T_INFORMAT_NAME 314
%token T_INPUT 315
%token T_INT 316
%token T_IN_OUT 317
%token T_KEEP 318
%token T_KEEPLIST 319
%token T_LABEL 320
%token T_LE 321
%token T_LEAVE 322
%token T_LIKE 323
%token T_LIST 324
%token T_LT 325
%token T_MAX 326
%token T_MERGE 327
%token T_METHOD 328
%token T_MIN 329
%token T_MISSING 330
%token T_MODIFY 331
%token T_NATIONAL 332
%token T_NCHAR 333
%token T_NE 334
%token T_NG 335
%token T_NL 336
%token T_NOT 337
%token T_NULL 338
%token T__NULL_ 339
%token T_NUMERIC 340
%token T_NVARCHAR 341
%token T_QOM 342
%token T_OR 343
%token T_ORDER 344
%token T_OTHER 345
%token T_OTHERWISE 346
%token T_OUTPUT 347
%token T_PACKAGE 348
%token T_PARTITION 349
%token T_POWER 350
%token T_PRECISION 351
%token T_PROGRAM 352
%token T_PUT 353
%token T_REAL 354
%token T_REMOVE 355
%token T_RENAME 356
%token T_REPLACE 357
%token T_REQUIRE 358
%token T_RETAIN 359
%token T_RETURN 360
%token T_RETURNS 361
%token T_ROLLBACK 362
%token T_ROWSET 363
%token T_SELECT 364
%token T_SET 365
%token T_SMALLINT 366
%token T_SQLSUB 367
%token T_STOP 368
%token T_STORED 369
%token T_TABLE 370
%token T_THEN 371
%token T_THREAD 372
%token T_THREADID 373
%token T_THREADS 374
%token T_TIME 375
%token T_TIMESTAMP 376
%token T_TINYINT 377
%token T_TO 378
%token T_TRANSACTION 379
%token T_TRIMCAT 380
%token T_UNTIL 381
%token T_UPDATE 382
%token T_VARARRAY 383
%token T_VARBINARY 384
%token T_VARCHAR 385
%token T_VARLIST 386
%token T_VARYING 387
%token T_WHEN 388
%token T_WHERE 389
%token T_WHILE 390
%token T__TEMPORARY_ 391
%token T_THIS 392
%token T_SYSTEM 393
%token T_FIRST 394
%token T_LAST 395
%token BCONST 396
%token CCONST 397
%token DCONST 398
%token FCONST 399
%token NCONST 400
%token BAD_IDENTIFIER 401
%token BAD_TOKEN 402
%token HICONST 403
%token ICONST 404
%token SCONST 405
%token T_FORMAT 406
%token T_MISS 407
%token T_NEW 408
%token T_SQL 409
%token T_SUBSTR 410
%token T_DLINE 411
%token XCONST 412
%token T_ARREQ 413
%token T_LOCAL 414
%token T_SC 415
%token T_SCOREDATA 416
%token T_SCOREPARM 417
%token T_TUDF 418
%token T_RC 419
%token '=' '(' ')' '/' '-' '[' ']' '*' ',' ':' '+' '|' '!' '&' '<' '>' '^' '~' '.'
%start program
%%

program: yaldopt_cmd_os content { $$ = $2; } ; /* 1 */
program: T_KEEPLIST kvarlist { $$.stmt = zq_keepList(c, $2.vl); } ; /* 2 */
kvarlist: identifier kvarlist { $$.vl = zq_kvar(c, $1.text, $2.vl); } ; /* 3 */
kvarlist: %empty { $$.p = nullptr; } ; /* 4 */
content: content_list ; /* 5 */
content: require_package ; /* 6 */
content: drop_pkg_or_thread ; /* 7 */
content_list: package package_tail { if ($2.p) $$ = $2; } ; /* 8 */
content_list: thread thread_tail { if ($2.p) $$ = $2; } ; /* 9 */
content_list: plode postprogram ; /* 10 */
package_tail: endpackage postprogram content_listtail { $$ = $3; } ; /* 11 */
package_tail: postprogram { zq_noEndStatement(c); $$.p = nullptr; } ; /* 12 */
thread_tail: endthread postprogram content_listtail { $$ = $3; } ; /* 13 */
thread_tail: postprogram { zq_noEndStatement(c); $$.p = nullptr; } ; /* 14 */
content_listtail: yaldopt_cmd_os content_list { $$ = $2; } ; /* 15 */
content_listtail: %empty { $$.p = nullptr; } ; /* 16 */
preprogram: %empty { vexaPreprogram(c); } ; /* 17 */
postprogram: %empty { vexaPostprogram(c); } ; /* 18 */
yaldopt_cmd_os: preprogram yaldopt_cmd_os0 ; /* 19 */
yaldopt_cmd_os0: yaldopt_cmd_rs ; /* 20 */
yaldopt_cmd_os0: %empty ; /* 21 */
yaldopt_cmd_rs: yaldopt_cmd_rs yaldopt_cmd ; /* 22 */
yaldopt_cmd_rs: yaldopt_cmd ; /* 23 */
yaldopt_cmd: T_YALD_OPTIONS yaldopt_os T_SC ; /* 24 */
yaldopt_os: yaldopt_rs ; /* 25 */
yaldopt_os: %empty ; /* 26 */
yaldopt_rs: yaldopt_rs o_comma yaldopt ; /* 27 */
yaldopt_rs: yaldopt ; /* 28 */
yaldopt: IDENT { yald_decodeOption(c, $1.text); } ; /* 29 */
yaldopt: IDENT '=' IDENT { yald_optionSetting(c, $1.text, zq_len($1.text), $3.text, zq_len($3.text)); } ; /* 30 */
sc: T_SC { zq_clearLabels(c); } ; /* 31 */
drop_pkg_or_thread: T_DROP pkg_or_thread droppkg_opts sc { zq_dropStatement(c, (int32_t)$2.n, $3.sym); $$.p = nullptr; } ; /* 32 */
pkg_or_thread: T_PACKAGE { $$.n = 1; } ; /* 33 */
pkg_or_thread: T_THREAD { $$.n = 2; } ; /* 34 */
pkg_or_thread: T_STORED T_PROGRAM { $$.n = 3; } ; /* 35 */
at1: %empty { zq_threadName(c, $0.name); } ; /* 36 */
at2: %empty { zq_threadHeader(c, $-3.name, $-1.slist, $0.topt); } ; /* 37 */
thread: T_THREAD type_name at1 thread_parms package_options at2 programbody { $$.stmt = zq_program(c, $7.stmt); } ; /* 38 */
thread_parms: '(' parmlist ')' { $$ = $2; } ; /* 39 */
thread_parms: %empty { $$.p = nullptr; } ; /* 40 */
type_name: twolev { $$.name = zq_typeName(c, $1.name); } ; /* 41 */
type_name: threelev { $$.name = zq_typeName(c, $1.name); } ; /* 42 */
type_name: identifier { $$.name = zq_typeName(c, nameCreate(c, nullptr, nullptr, $1.text)); } ; /* 43 */
idprefix: IDENT_PREFIX { zq_prefix(c, $1.text); } ; /* 44 */
twolev: idprefix identifier { $$.name = nameCreate(c, $1.text, nullptr, $2.text); } ; /* 45 */
threelev: idprefix idprefix identifier { $$.name = nameCreate(c, $1.text, $2.text, $3.text); } ; /* 46 */
at3: %empty { zq_dataHeader(c, $-2.dcl, $0.sym); } ; /* 47 */
plode: stored_program data_or_table tabliste at3 sc programbody endp { $$.stmt = zq_program(c, $6.stmt); } ; /* 48 */
stored_program: %empty { $$.p = nullptr; } ; /* 49 */
at4: %empty { zq_storedProgramName(c, $0.name); } ; /* 50 */
stored_program: T_STORED T_PROGRAM type_name at4 package_options { $$.dcl = zq_storedProgram(c, $3.name, $5.topt); } ; /* 51 */
data_or_table: T_DATA ; /* 52 */
data_or_table: T_TABLE ; /* 53 */
endp: enddata_or_table sc ; /* 54 */
endp: %empty { zq_noEndStatement(c); $$.p = nullptr; } ; /* 55 */
enddata_or_table: T_ENDDATA ; /* 56 */
enddata_or_table: T_ENDTABLE ; /* 57 */
endthread: T_ENDTHREAD sc ; /* 58 */
at5: %empty { zq_packageFullName(c, $0.name); } ; /* 59 */
package_header: T_PACKAGE type_name at5 package_options { zq_packageHeader(c, $2.name, $4.topt); } ; /* 60 */
package: package_header package_body { $$.stmt = zq_package(c, $2.stmt); } ; /* 61 */
at6: %empty { zq_requireStart(c); } ; /* 62 */
require_package: T_REQUIRE at6 package_header { $$.stmt = zq_require(c); } ; /* 63 */
endpackage: T_ENDPACKAGE sc ; /* 64 */
at7: %empty { zq_packagePrologue(c, $0.stmt); } ; /* 65 */
package_body: locallist dcllist at7 methodstmtlist { $$.stmt = zq_packageBody(c, $2.stmt, $4.stmt); } ; /* 66 */
tabliste: tablist ; /* 67 */
tabliste: tablist '/' identifier '=' option_value { $$.sym = zq_globalOption(c, $1.sym, $3.text, $5.str); } ; /* 68 */
tabliste: %empty { $$.sym = zq_defaultOutput(c); } ; /* 69 */
tablist: dtabname_opts tablisttail { $$.sym = zq_linkTables(c, $1.sym, $2.sym); } ; /* 70 */
dtabname: tabname { zq_csource(c, "table names"); } ; /* 71 */
dtabname: T_ROWSET { zq_csource(c, "ROWSET"); $$.sym = zq_rowset(c); } ; /* 72 */
dtabname: T__NULL_ { $$.sym = zq_nullTable(c); } ; /* 73 */
dtabname_opts: tabname_opts { $$.sym = zq_tableOpts(c, $1.sym, (TableOpt *)$1.w[0]); zq_csource(c, "table names"); } ; /* 74 */
dtabname_opts: T_ROWSET table_options { zq_csource(c, "ROWSET"); $$.sym = zq_tableOpts(c, zq_rowset(c), $2.topt); } ; /* 75 */
dtabname_opts: T__NULL_ { $$.sym = zq_nullTable(c); } ; /* 76 */
tablisttail: tablist ; /* 77 */
tablisttail: %empty { $$.p = nullptr; } ; /* 78 */
common_option: option_value '=' option_value { $$.topt = zq_commonOption(c, $1.str, $3.str); } ; /* 79 */
common_option: option_value { $$.topt = zq_commonOption(c, $1.str, nullptr); } ; /* 80 */
tabname: twolev { $$.sym = zq_compoundTable(c, $1.name); } ; /* 81 */
tabname: threelev { $$.sym = zq_compoundTable(c, $1.name); } ; /* 82 */
tabname: identifier { $$.sym = zq_plainTable(c, $1.text); } ; /* 83 */
tabname_opts: tabname table_options { $$.sym = $1.sym; $$.w[0] = (int64_t)$2.topt; } ; /* 84 */
droppkg_opts: type_name drop_options { $$.sym = zq_dropTarget(c, $1.name, $2.topt); } ; /* 85 */
at8: %empty { zq_optionsBegin(c); } ; /* 86 */
table_options: '(' at8 os_tbloption ')' { $$.topt = zq_optionsEnd(c, $3.topt); } ; /* 87 */
table_options: %empty { $$.p = nullptr; } ; /* 88 */
os_tbloption: os_tbloption tbloption { $$.p = appendToList($1.p, (void **)&$$.w[0], $2.p); } ; /* 89 */
os_tbloption: %empty { $$.p = nullptr; } ; /* 90 */
tbloption: dropkeep_list ; /* 91 */
tbloption: rename_list ; /* 92 */
tbloption: common_option ; /* 93 */
at9: %empty { zq_optionsBegin(c); } ; /* 94 */
drop_options: '(' at9 os_dropopt ')' { $$.topt = zq_optionsEnd(c, $3.topt); } ; /* 95 */
drop_options: %empty { $$.p = nullptr; } ; /* 96 */
os_dropopt: os_dropopt dropopt { $$.p = appendToList($1.p, (void **)&$$.w[0], $2.p); } ; /* 97 */
os_dropopt: %empty { $$.p = nullptr; } ; /* 98 */
dropopt: common_option ; /* 99 */
at10: %empty { zq_optionsBegin(c); } ; /* 100 */
package_options: '/' at10 os_pkgoption sc { $$.topt = zq_optionsEnd(c, $3.topt); } ; /* 101 */
package_options: sc { $$.p = nullptr; } ; /* 102 */
os_pkgoption: os_pkgoption pkgoption { $$.p = appendToList($1.p, (void **)&$$.w[0], $2.p); } ; /* 103 */
os_pkgoption: %empty { $$.p = nullptr; } ; /* 104 */
pkgoption: common_option ; /* 105 */
unknown_option: T_SC { $$.topt = zq_scInOptions(c); } ; /* 106 */
unknown_option: error { $$.topt = zq_unknownOption(c); yyerrok; yyclearin; } ; /* 107 */
unknown_paren_option: '(' unknown_option ')' { $$.topt = zq_parenOption(c, $2.topt); } ; /* 108 */
dropkeep_list: dropkeep '=' '(' ident_list ')' { $$.topt = zq_listOption(c, (uint32_t)$1.n, $4.p); } ; /* 109 */
dropkeep: T_DROP { $$.n = zq_dropKeep(c, 1); } ; /* 110 */
dropkeep: T_KEEP { $$.n = zq_dropKeep(c, 2); } ; /* 111 */
t_rename: T_RENAME { $$.n = zq_dropKeep(c, 3); } ; /* 112 */
rename_list: t_rename '=' '(' rename_varlist ')' { $$.topt = zq_listOption(c, (uint32_t)$1.n, $4.p); } ; /* 113 */
ident_list: ident_ent ident_listtail { $$.vn = zq_identList(c, $1.vn, $2.vn); } ; /* 114 */
ident_listtail: o_comma ident_list { $$ = $2; } ; /* 115 */
ident_listtail: '-' ident_ent ident_liste { $$.vn = zq_rangeEnd($2.vn, $3.vn); } ; /* 116 */
ident_listtail: %empty { $$.p = nullptr; } ; /* 117 */
ident_liste: ident_list ; /* 118 */
ident_liste: %empty { $$.p = nullptr; } ; /* 119 */
ident_ent: identifier { $$.vn = zq_identEnt(c, $1.text); } ; /* 120 */
rename_varlist: rename_varent o_comma rename_varlist { $$.p = zq_linkFirst($1.p, $3.p); } ; /* 121 */
rename_varlist: rename_varent ; /* 122 */
eq_or_as: '=' { $$.text = const_cast<QVChar *>(zq_equalsText); } ; /* 123 */
eq_or_as: T_AS ; /* 124 */
rename_varent: identifier eq_or_as identifier { $$.p = zq_renameEnt(c, $1.text, $3.text); } ; /* 125 */
almost_any_string: string ; /* 126 */
almost_any_string: cstring ; /* 127 */
at11: %empty { zq_packagePrologue(c, $0.stmt); } ; /* 128 */
programbody: locallist dcllist at11 methodstmtlist { $$ = $4; } ; /* 129 */
locallist: local locallist { $$.p = nullptr; } ; /* 130 */
locallist: %empty { $$.p = nullptr; } ; /* 131 */
local: T_LOCAL identifier sc { zq_local(c, $2.text); $$.p = nullptr; } ; /* 132 */
forwardstmt: T_FORWARD forwardlist sc { $$.p = nullptr; } ; /* 133 */
forwardlist: identifier flisttail { zq_forward(c, $1.text); } ; /* 134 */
flisttail: forwardlist ; /* 135 */
flisttail: %empty ; /* 136 */
dcllist: dcl dcllist { $$.stmt = zq_dclList($1.stmt, $2.stmt); } ; /* 137 */
dcllist: %empty { $$.p = nullptr; } ; /* 138 */
dcl: dclstmt ; /* 139 */
dcl: attribstmt { zq_attribCsource(c); $$.p = nullptr; } ; /* 140 */
dcl: forwardstmt ; /* 141 */
dcl: label_stmt ; /* 142 */
attribstmt: T_RETAIN sc { zq_attribute(c, 143, nullptr); $$.p = nullptr; } ; /* 143 */
attribstmt: T_RETAIN retain_varlist sc { zq_attribute(c, 144, $2.ri); $$.p = nullptr; } ; /* 144 */
attribstmt: T_DROP varlist_scalar sc { zq_attribute(c, 145, $2.vl); $$.p = nullptr; } ; /* 145 */
attribstmt: T_KEEP varlist_scalar sc { zq_attribute(c, 146, $2.vl); $$.p = nullptr; } ; /* 146 */
attribstmt: T_RENAME rename_varlist sc { zq_attribute(c, 147, $2.p); $$.p = nullptr; } ; /* 147 */
dclstmt: t_declare vartype sc { $$ = $2; } ; /* 148 */
dclstmt: T_VARARRAY vararraytype sc { zq_arrayDclScope(c, 0); $$ = $2; } ; /* 149 */
dclstmt: T_VARLIST varlisttype sc { zq_arrayDclScope(c, 1); $$ = $2; } ; /* 150 */
t_declare: T_DCL ; /* 151 */
t_declare: T_DECLARE ; /* 152 */
vartype: stype dvarlist having_opt { createSimpleDecls(c, $1.type, $2.vl, nullptr, $3.p); $$.p = nullptr; } ; /* 153 */
vartype: otype ovarlist { $$.stmt = zq_objectDecl(c, $1.sym, $2.vl); } ; /* 154 */
vararraytype: stype arrayvar arrdecl1 varlist_scalar_opt having_opt { zq_vararray(c, $1.type, $2.vl, $3.arr, $4.vl, $5.p); $$.p = nullptr; } ; /* 155 */
varlisttype: arrayvar '[' varlist ']' { zq_varlistDecl(c, $1.vl, $3.vl); $$.p = nullptr; } ; /* 156 */
having_opt: T_HAVING os_haveitem { $$.p = zq_having(c, $2.p); } ; /* 157 */
having_opt: %empty { $$.p = nullptr; } ; /* 158 */
os_haveitem: os_haveitem haveitem { $$.p = appendToList($1.p, (void **)&$$.w[0], $2.p); } ; /* 159 */
os_haveitem: %empty { $$.p = nullptr; } ; /* 160 */
at12: %empty { zq_haveString(c, 1); } ; /* 161 */
haveitem: at12 havetail { zq_haveString(c, 0); $$ = $2; } ; /* 162 */
havetail: T_LABEL cstring { $$.p = zq_haveItem(c, VEXA_HAVE_LABEL, $2.text); } ; /* 163 */
havetail: T_LABEL string { $$.p = zq_haveItem(c, VEXA_HAVE_LABEL, $2.text); } ; /* 164 */
havetail: T_FORMAT_NAME format { $$.p = zq_haveItem(c, VEXA_HAVE_FORMAT, $2.text); } ; /* 165 */
havetail: T_INFORMAT_NAME format { $$.p = zq_haveItem(c, VEXA_HAVE_INFORMAT, $2.text); } ; /* 166 */
dvar: identifier arrdecl_opt { $$.vl = zq_dvar(c, $1.text, $2.arr); } ; /* 167 */
dvarlist: dvar dvarlist { $1.vl->next = $2.vl; $$ = $1; } ; /* 168 */
dvarlist: dvar ; /* 169 */
arrayvar: identifier { $$.vl = zq_arrayvar(c, $1.text); } ; /* 170 */
arrdecl1_opt: arrdecl1 ; /* 171 */
arrdecl1_opt: %empty { $$.p = nullptr; } ; /* 172 */
arrdecl1: arrdecl ; /* 173 */
arrdecl1: '[' '*' ']' { $$.arr = AllocArray(c, 0); } ; /* 174 */
arrdecl_opt: arrdecl ; /* 175 */
arrdecl_opt: %empty { $$.p = nullptr; } ; /* 176 */
arrdecl: '[' arrboundlist ']' { $$.arr = zq_arrdecl(c, $2.bound); } ; /* 177 */
arrboundlist: arrbound arrboundtail { $1.bound->next = $2.bound; $$ = $1; } ; /* 178 */
arrboundtail: ',' arrboundlist { $$ = $2; } ; /* 179 */
arrboundtail: %empty { $$.p = nullptr; } ; /* 180 */
arrbound: signed_int { $$.bound = zq_bound(c, 1, $1.n); } ; /* 181 */
arrbound: signed_int ':' signed_int { $$.bound = zq_bound(c, $1.n, $3.n); } ; /* 182 */
arrbound: dimarr { $1.bound->low = 1; $$ = $1; } ; /* 183 */
arrbound: signed_int ':' dimarr { $3.bound->low = (int32_t)$1.n; $$ = $3; } ; /* 184 */
dimarr: T_DIM '(' identifier ndim_opt ')' { $$.bound = zq_dimarr(c, $3.text, $4.n); } ; /* 185 */
ndim_opt: %empty { $$.n = 1; } ; /* 186 */
ndim_opt: ',' signed_int { $$ = $2; } ; /* 187 */
signed_int: integer { $$.n = zq_signedInt(c, $1.text); } ; /* 188 */
signed_int: '-' signed_int { $$.n = -$2.n; } ; /* 189 */
cons_list: cparen_list ; /* 190 */
cparen_list: '(' citem_list ')' { $$ = $2; } ; /* 191 */
iteratore: iterator ; /* 192 */
iteratore: %empty { $$.n = 1; } ; /* 193 */
iterator: integer '*' { $$.n = zq_iterator(c, $1.text); } ; /* 194 */
citem_list: citem citem_list_tail { $1.cons->next = $2.cons; $$ = $1; } ; /* 195 */
citem_list_tail: o_comma citem citem_list_tail { $2.cons->next = $3.cons; $$ = $2; } ; /* 196 */
citem_list_tail: %empty { $$.p = nullptr; } ; /* 197 */
o_comma: ',' ; /* 198 */
o_comma: %empty ; /* 199 */
citem: iteratore stringexpr { $$.cons = AllocConsList(c, (int32_t)$1.n, $2.e); } ; /* 200 */
citem: iterator signed_numexpr { $$.cons = AllocConsList(c, (int32_t)$1.n, $2.e); } ; /* 201 */
citem: signed_numexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 202 */
citem: iteratore cparen_list { $$.cons = AllocConsListNested(c, (int32_t)$1.n, $2.cons); } ; /* 203 */
citem: iteratore dtexpr { $$.cons = AllocConsList(c, (int32_t)$1.n, $2.e); } ; /* 204 */
citem: iteratore nullexpr { $$.cons = AllocConsList(c, (int32_t)$1.n, $2.e); } ; /* 205 */
citem: iteratore binexpr { $$.cons = AllocConsList(c, (int32_t)$1.n, $2.e); } ; /* 206 */
signed_numexpr: numexpr ; /* 207 */
signed_numexpr: intexpr ; /* 208 */
signed_numexpr: decexpr ; /* 209 */
signed_numexpr: minnot signed_numexpr { Expr *u = qved_uexpr(c, (uint32_t)$1.n); u->left.expr = $2.e; $$.e = u; } ; /* 210 */
retain_varlist: ritem retain_varlisttail { $1.ri->next = $2.ri; $$ = $1; } ; /* 211 */
retain_varlisttail: retain_varlist ; /* 212 */
retain_varlisttail: %empty { $$.p = nullptr; } ; /* 213 */
ritem: identifier { $$.ri = AllocRitem(c, VEXAC_RITEM_IDENT, $1.text); } ; /* 214 */
ritem: '-' { $$.ri = AllocRitem(c, VEXAC_RITEM_DASH, nullptr); } ; /* 215 */
ritem: cons_list { $$.ri = AllocRitem(c, VEXAC_RITEM_LIST, $1.cons); } ; /* 216 */
ritem: citem_noiterator { $$.ri = AllocRitem(c, VEXAC_RITEM_VALUE, $1.cons); } ; /* 217 */
citem_noiterator: stringexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 218 */
citem_noiterator: numexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 219 */
citem_noiterator: intexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 220 */
citem_noiterator: decexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 221 */
citem_noiterator: dtexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 222 */
citem_noiterator: nullexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 223 */
citem_noiterator: binexpr { $$.cons = AllocConsList(c, 1, $1.e); } ; /* 224 */
varlist_elt: T_ALL { $$.vl = zq_vlFlag(c, VEXAC_VL_ALL); } ; /* 225 */
varlist_elt: identifier '-' identifier { $$.vl = zq_vlRange(c, $1.text, $3.text); } ; /* 226 */
varlist_elt: identifier '-' '-' identifier { $$.vl = zq_vlPositional(c, $1.text, $4.text); } ; /* 227 */
varlist_elt: identifier ':' { $$.vl = zq_vlPrefix(c, $1.text); } ; /* 228 */
varlist_elt: variable { $$.vl = zq_vlVariable(c, $1.sym); } ; /* 229 */
varlist_elt: varlist_type { $$.vl = zq_vlType(c, (uint32_t)$1.n); } ; /* 230 */
varlist_type: T_TINYINT { $$.n = 1; } ; /* 231 */
varlist_type: T_SMALLINT { $$.n = 2; } ; /* 232 */
varlist_type: T_INT { $$.n = 3; } ; /* 233 */
varlist_type: T_BIGINT { $$.n = 4; } ; /* 234 */
varlist_type: T_REAL { $$.n = 7; } ; /* 235 */
varlist_type: T_FLOAT { $$.n = 8; } ; /* 236 */
varlist_type: T_DOUBLE { $$.n = 8; } ; /* 237 */
varlist_type: T_BINARY { $$.n = 30; } ; /* 238 */
varlist_type: t_nchar_novar { $$.n = zq_vlCharType(c, $1.type); } ; /* 239 */
varlist_type: t_char_novar { $$.n = zq_vlCharType(c, $1.type); } ; /* 240 */
varlist_type: T_DATE { $$.n = 24; } ; /* 241 */
varlist_type: T_TIME { $$.n = 25; } ; /* 242 */
varlist_type: T_TIMESTAMP { $$.n = 26; } ; /* 243 */
varlist_scalar: varlist { $$.vl = zq_varlistScalar(c, $1.vl); } ; /* 244 */
varlist: varlist_elt varlisttail { $$.p = mergeLists($1.p, $2.p); } ; /* 245 */
varlist_scalar_opt: varlist_scalar ; /* 246 */
varlist_scalar_opt: %empty { $$.p = nullptr; } ; /* 247 */
varlisttail: o_comma varlist { $$ = $2; } ; /* 248 */
varlisttail: %empty { $$.p = nullptr; } ; /* 249 */
variable: lhs ; /* 250 */
varlistexpr: '[' varlist ']' { $$.e = zq_varlistExpr(c, $2.vl); } ; /* 251 */
at13: %empty { $$.vl = zq_ovar(c, $0.text); } ; /* 252 */
ovarlist: identifier at13 objargs olisttail { $$.vl = zq_ovarlist($2.vl, $3.arg, $4.vl); zq_free(c, $1.text); } ; /* 253 */
objargs: '(' fargs ')' { $$.arg = zq_objargs(c, $2.arg); } ; /* 254 */
objargs: %empty { $$.p = nullptr; } ; /* 255 */
scope: '[' T_THIS ']' { $$.scope = zq_scope(c, VEXAC_SCOPEQ_THIS, nullptr); } ; /* 256 */
scope: '[' identifier ']' { $$.scope = zq_scope(c, VEXAC_SCOPEQ_OBJECT, $2.text); } ; /* 257 */
scope: %empty { $$.scope = zq_scope(c, VEXAC_SCOPEQ_NONE, nullptr); } ; /* 258 */
olisttail: ovarlist ; /* 259 */
olisttail: %empty { $$.p = nullptr; } ; /* 260 */
stype: numtype ; /* 261 */
stype: stringtype ; /* 262 */
stype: dttype ; /* 263 */
dttype: T_TIME timeprec { $$.type = zq_timeType(c, $2.type, VEXA_TypeTime); } ; /* 264 */
dttype: T_DATE { $$.type = AllocTypeDate(c); } ; /* 265 */
dttype: T_TIMESTAMP timeprec { $$.type = zq_timeType(c, $2.type, VEXA_TypeTimeStamp); } ; /* 266 */
timeprec: '(' integer ')' { $$.type = zq_timeprec(c, $2.text); } ; /* 267 */
timeprec: %empty { $$.type = zq_timeprec(c, nullptr); } ; /* 268 */
numtype: t_int { $$.type = zq_numType(c, (int32_t)$1.n); } ; /* 269 */
numtype: t_float { $$.type = zq_numType(c, (int32_t)$1.n); } ; /* 270 */
numtype: t_decimal precision_scale { $$.type = zq_decimalType(c, (int32_t)$1.n, $2.type); } ; /* 271 */
numtype: t_varbin '(' ICONST ')' { $$.type = zq_binaryType(c, (int32_t)$1.n, $3.text); } ; /* 272 */
t_varbin: T_BINARY { $$.n = 30; } ; /* 273 */
t_varbin: T_BINARY T_VARYING { $$.n = 31; } ; /* 274 */
t_varbin: T_VARBINARY { $$.n = 31; } ; /* 275 */
t_int: T_INT { $$.n = 3; } ; /* 276 */
t_int: T_BIGINT { $$.n = 4; } ; /* 277 */
t_int: T_IDENTITY { $$.n = 28; } ; /* 278 */
t_int: T_SMALLINT { $$.n = 2; } ; /* 279 */
t_int: T_TINYINT { $$.n = 1; } ; /* 280 */
t_float: T_DOUBLE T_PRECISION { $$.n = 8; } ; /* 281 */
t_float: T_DOUBLE { $$.n = 8; } ; /* 282 */
t_float: T_FLOAT { $$.n = 8; } ; /* 283 */
t_float: T_REAL { $$.n = 7; } ; /* 284 */
t_decimal: T_DECIMAL { $$.n = 5; } ; /* 285 */
t_decimal: T_NUMERIC { $$.n = 6; } ; /* 286 */
precision_scale: '(' integer ',' integer ')' { $$.type = zq_precision(c, $2.text, $4.text); } ; /* 287 */
precision_scale: '(' integer ')' { $$.type = zq_precision(c, $2.text, nullptr); } ; /* 288 */
precision_scale: %empty { $$.type = zq_precision(c, nullptr, nullptr); } ; /* 289 */
stringtype: t_nchar stypetail { $$.type = zq_stringType(c, $1.type, $2.n, -1, 0); } ; /* 290 */
stringtype: t_char stypetail charset { $$.type = zq_stringType(c, $1.type, $2.n, $3.n, 1); } ; /* 291 */
aas_or_ident: identifier { $$.text = zq_optionText(c, $1.text, 0); } ; /* 292 */
aas_or_ident: almost_any_string { $$.text = zq_optionText(c, $1.text, 1); } ; /* 293 */
charset_kw: T_CHARACTER T_SET ; /* 294 */
charset_kw: T_CEI ; /* 295 */
charset: charset_kw aas_or_ident { $$.n = zq_charset(c, $2.text); } ; /* 296 */
charset: %empty { $$.n = -1; } ; /* 297 */
t_char_novar: T_CHAR { $$.type = zq_charType(c, 0, 0); } ; /* 298 */
t_char_novar: T_CHARACTER { $$.type = zq_charType(c, 0, 0); } ; /* 299 */
t_char: t_char_novar ; /* 300 */
t_char: T_VARCHAR { $$.type = zq_charType(c, 0, 1); } ; /* 301 */
t_char: T_CHAR T_VARYING { $$.type = zq_charType(c, 0, 1); } ; /* 302 */
t_char: T_CHARACTER T_VARYING { $$.type = zq_charType(c, 0, 1); } ; /* 303 */
t_nchar_novar: T_NCHAR { $$.type = zq_charType(c, 1, 0); } ; /* 304 */
t_nchar_novar: T_NATIONAL T_CHAR { $$.type = zq_charType(c, 1, 0); } ; /* 305 */
t_nchar_novar: T_NATIONAL T_CHARACTER { $$.type = zq_charType(c, 1, 0); } ; /* 306 */
t_nchar: t_nchar_novar ; /* 307 */
t_nchar: T_NVARCHAR { $$.type = zq_charType(c, 1, 1); } ; /* 308 */
t_nchar: T_NATIONAL T_CHAR T_VARYING { $$.type = zq_charType(c, 1, 1); } ; /* 309 */
t_nchar: T_NATIONAL T_CHARACTER T_VARYING { $$.type = zq_charType(c, 1, 1); } ; /* 310 */
t_nchar: T_NCHAR T_VARYING { $$.type = zq_charType(c, 1, 1); } ; /* 311 */
stypetail: '(' ICONST ')' { $$.n = zq_stypetail(c, $2.text); } ; /* 312 */
stypetail: %empty { $$.n = -1; } ; /* 313 */
option_value: aas_or_ident { $$.str = zq_optionValue(c, $1.text); } ; /* 314 */
option_value: unknown_option { $$.str = zq_unknownValue(c, $1.topt); } ; /* 315 */
option_value: unknown_paren_option { $$.str = zq_unknownValue(c, $1.topt); } ; /* 316 */
otype: T_SET { $$.sym = zq_otypeSet(c); } ; /* 317 */
otype: T_PACKAGE type_name drop_options { $$.sym = zq_otypePackage(c, $2.name, $3.topt); } ; /* 318 */
otype: T_THREAD type_name drop_options { $$.sym = zq_otypeThread(c, $2.name, $3.topt); } ; /* 319 */
methodstmtlist: methodstmt methodstmtlist { $$.stmt = zq_dclList($1.stmt, $2.stmt); } ; /* 320 */
methodstmtlist: %empty { $$.p = nullptr; } ; /* 321 */
scoreparms: scoreparm scoreparms { $1.slist->next = $2.slist; $$ = $1; } ; /* 322 */
scoreparms: %empty { $$.p = nullptr; } ; /* 323 */
scoreparm: T_SCOREPARM identifier integer integer identifier integer integer sc { $$.slist = zq_scoreparm(c, $2.text, $3.text, $4.text, $5.text, $6.text, $7.text); } ; /* 324 */
mpre: T_TUDF { $$.n = 1; } ; /* 325 */
mpre: T_RC { $$.n = 2; } ; /* 326 */
mpre: %empty { $$.n = 0; } ; /* 327 */
at14: %empty { $$.stmt = zq_methodHeader(c, $-1.stmt, $0.text); } ; /* 328 */
at15: %empty { zq_methodHeaderEnd(c, (int)$-8.n, $-5.stmt, $-6.text, $-3.slist, $-1.type); } ; /* 329 */
at16: %empty { zq_methodBody(c, $-8.stmt, $-1.slist, $0.stmt); } ; /* 330 */
at17: %empty { zq_methodEnd(c, $-10.stmt, $0.stmt, (Stmt *)$0.w[0]); } ; /* 331 */
methodstmt: mpre m_or_f method_name at14 '(' mparmlist ')' returns sc at15 scoreparms dcllist at16 stmtlist at17 method_end { $$.stmt = zq_method(c, (int)$1.n, $4.stmt, $3.text, $16.n); } ; /* 332 */
mparmlist: parmliste ; /* 333 */
mparmlist: scoredata_list ; /* 334 */
scoredata_list: scoredata scoredata_tail { $1.slist->next = $2.slist; $$ = $1; } ; /* 335 */
scoredata_tail: ',' scoredata_list { $$ = $2; } ; /* 336 */
scoredata_tail: %empty { $$.p = nullptr; } ; /* 337 */
scoredata: T_SCOREDATA identifier { $$.slist = zq_scoredata(c, $2.text); } ; /* 338 */
m_or_f: T_METHOD { $$.stmt = zq_methodStmt(c); } ; /* 339 */
m_or_f: T_FUNCTION { $$.stmt = zq_methodStmt(c); } ; /* 340 */
method_name: identifier ; /* 341 */
method_name: method_keyword { $$.text = zq_strdup(c, $1.text); } ; /* 342 */
method_keyword: T_OUTPUT ; /* 343 */
method_keyword: T_MISSING ; /* 344 */
method_keyword: T_DELETE ; /* 345 */
method_keyword: T_INT ; /* 346 */
method_keyword: T_DATE ; /* 347 */
method_keyword: T_TIME ; /* 348 */
method_keyword: T_SQLSUB ; /* 349 */
method_end: T_END sc { $$.n = 0; } ; /* 350 */
method_end: %empty { $$.n = VEXA_MSG_METHOD_NO_END; } ; /* 351 */
returns: T_RETURNS mtype { $$.type = zq_returns(c, $2.type); } ; /* 352 */
returns: %empty { $$.type = AllocTypeNone(c); } ; /* 353 */
parmliste: parmlist ; /* 354 */
parmliste: %empty { $$.p = nullptr; } ; /* 355 */
parmlist: parment ; /* 356 */
parmlisttail: ',' parment { $$ = $2; } ; /* 357 */
parmlisttail: %empty { $$.p = nullptr; } ; /* 358 */
parment: qual_opt ptype identifier parmlisttail { $$.slist = zq_parm(c, (uint64_t)$1.n, 0, $2.type, $3.text, nullptr, $4.slist, 1); } ; /* 359 */
parment: qual_opt stype identifier arrdecl1_opt parmlisttail { $$.slist = zq_parm(c, (uint64_t)$1.n, 0, $2.type, $3.text, $4.arr, $5.slist, 1); } ; /* 360 */
parment: T_VARARRAY stype identifier arrdecl1 parmlisttail { $$.slist = zq_parm(c, 0, VEXA_ARRF_ALIAS, $2.type, $3.text, $4.arr, $5.slist, 1); } ; /* 361 */
parment: T_VARLIST identifier parmlisttail { $$.slist = zq_parm(c, 0, 0, AllocTypeVarinfo(c), $2.text, AllocArray(c, 0), $3.slist, 0); } ; /* 362 */
qual_opt: %empty { $$.n = 0; } ; /* 363 */
qual_opt: qual ; /* 364 */
qual: T_IN_OUT { $$.n = (int64_t)VEXA_SYMF_BYREF; } ; /* 365 */
mtype: stype ; /* 366 */
mtype: ptype ; /* 367 */
ptype: T_PACKAGE type_name { $$.type = zq_ptype(c, $2.name); } ; /* 368 */
stmtlist: stmt stmtlist { $$.stmt = zq_linkStmts($1.stmt, (Stmt *)$1.w[0], $2.stmt); $$.w[0] = $2.p ? $2.w[0] : $1.w[0]; } ; /* 369 */
stmtlist: %empty { $$.p = nullptr; } ; /* 370 */
istmt: label istmt { $$.stmt = zq_stmtList($1.stmt, $2.stmt); } ; /* 371 */
istmt: estmt ; /* 372 */
stmt: label { $$.stmt = zq_labelled(c, $1.stmt); $$.w[0] = (int64_t)qved_lastStmt($$.stmt); } ; /* 373 */
stmt: estmt { $$.w[0] = (int64_t)qved_lastStmt($1.stmt); } ; /* 374 */
label_stmt: T_LABEL label_list sc { $$.p = nullptr; } ; /* 375 */
label_list: lab label_list { $$.p = nullptr; } ; /* 376 */
label_list: %empty { $$.p = nullptr; } ; /* 377 */
lab: identifier '=' labtail { zq_free(c, $1.text); } ; /* 378 */
labtail: string { zq_free(c, $1.text); } ; /* 379 */
labtail: cstring { zq_free(c, $1.text); } ; /* 380 */
labtail: %empty ; /* 381 */
estmt: if_stmt ; /* 382 */
estmt: do_stmt sc ; /* 383 */
estmt: assign_stmt sc ; /* 384 */
estmt: select_stmt sc ; /* 385 */
estmt: output_stmt sc ; /* 386 */
estmt: continue_stmt sc ; /* 387 */
estmt: goto_stmt sc ; /* 388 */
estmt: return_stmt sc ; /* 389 */
estmt: leave_stmt sc ; /* 390 */
estmt: put_stmt sc ; /* 391 */
estmt: error_stmt sc ; /* 392 */
estmt: input_stmt ; /* 393 */
estmt: void_stmt sc ; /* 394 */
estmt: stop_stmt sc ; /* 395 */
estmt: commit_stmt sc ; /* 396 */
estmt: rollback_stmt sc ; /* 397 */
estmt: null_stmt ; /* 398 */
commit_stmt: T_COMMIT { zq_csourceCheck(c, VEXA_QV("commit statement")); $$.stmt = zq_stmt(c, VEXAC_StmtCommit, 1); } ; /* 399 */
rollback_stmt: T_ROLLBACK { zq_csourceCheck(c, VEXA_QV("rollback statement")); $$.stmt = zq_stmt(c, VEXAC_StmtRollback, 1); } ; /* 400 */
stop_stmt: T_STOP { $$.stmt = zq_stmt(c, VEXAC_StmtStop, 1); } ; /* 401 */
null_stmt: sc { $$.stmt = zq_stmt(c, VEXAC_StmtNull, 0); } ; /* 402 */
void_stmt: voidexpr { $$.stmt = zq_void(c, (Expr *)$1.p); } ; /* 403 */
label: identifier ':' { $$.stmt = zq_label(c, $1.text); } ; /* 404 */
assign_stmt: lhs '=' expression { $$.stmt = zq_assign(c, $1.sym, (Expr *)$3.p); } ; /* 405 */
assign_stmt: lhs sumop expression { $$.stmt = zq_sumAssign(c, $1.sym, (uint32_t)$2.n, (Expr *)$3.p); } ; /* 406 */
assign_stmt: arrsym T_ARREQ arrrhs { $$.stmt = zq_arrayAssign(c, $1.sym, (Expr *)$3.p); } ; /* 407 */
assign_stmt: arrsym '[' arrindlist ']' '=' expression { $$.stmt = zq_arrayElementAssign(c, $1.sym, (ExprList *)$3.p, (Expr *)$6.p); } ; /* 408 */
assign_stmt: arrsym '[' arrindlist ']' sumop expression { $$.stmt = zq_arrayElementSum(c, $1.sym, (ExprList *)$3.p, (uint32_t)$5.n, (Expr *)$6.p); } ; /* 409 */
assign_stmt: T_SUBSTR '(' lhs ',' fargs ')' '=' expression { $$.stmt = zq_substrAssign(c, $3.sym, (ArgNode *)$5.p, (Expr *)$8.p); } ; /* 410 */
assign_stmt: twolev '=' expression { $$.stmt = zq_attributeAssign(c, $1.name, (Expr *)$3.p); } ; /* 411 */
sumop: '+' { $$.n = VEXAC_ExprSumAdd; } ; /* 412 */
sumop: '-' { $$.n = VEXAC_ExprSumSub; } ; /* 413 */
arrsym: identifier { $$.sym = zq_arrsym(c, $1.text, 0); } ; /* 414 */
arrsym: T_THIS identifier { $$.sym = zq_arrsym(c, $2.text, 1); } ; /* 415 */
lhs: identifier { $$.sym = zq_lhs(c, $1.text, 0); } ; /* 416 */
lhs: T_THIS identifier { $$.sym = zq_lhs(c, $2.text, 1); } ; /* 417 */
lhs: firstlast ; /* 418 */
arrrhs: cons_list { $$.p = zq_consListExpr(c, (ConsItem *)$1.p); } ; /* 419 */
arrrhs: arrsym { $$.p = WholeArrayExpr(c, $1.sym); } ; /* 420 */
continue_stmt: T_CONTINUE { $$.stmt = zq_stmt(c, VEXAC_StmtContinue, 1); } ; /* 421 */
goto_stmt: gto identifier { $$.stmt = zq_gotoLeave(c, VEXAC_StmtGoto, $2.text); } ; /* 422 */
gto: T_GOTO ; /* 423 */
return_stmt: T_RETURN rettail { $$.stmt = zq_return(c, (Expr *)$2.p); } ; /* 424 */
rettail: expression ; /* 425 */
rettail: %empty { $$.p = nullptr; } ; /* 426 */
put_stmt: T_PUT puttail { $$.stmt = zq_put(c, (ExprList *)$2.p); } ; /* 427 */
puttail: T_ALL { $$.p = nullptr; } ; /* 428 */
puttail: putlist ; /* 429 */
puttail: %empty { $$.p = zq_putEmptyLine(c); } ; /* 430 */
putlist: putlistelmt putlist { $$.p = mergeLists($1.p, $2.p); } ; /* 431 */
putlist: putlistelmt ; /* 432 */
putlistelmt: stringexpr { $$.p = zq_putItem(c, (Expr *)$1.p); } ; /* 433 */
putlistelmt: threadid_expr { $$.p = zq_putItem(c, (Expr *)$1.p); } ; /* 434 */
putlistelmt: eqexpr elmttail putfmt { $$.p = zq_putNamedItem(c, (Expr *)$1.p, (int)$2.n, (Expr *)$3.p); } ; /* 435 */
threadid_expr: T_THREADID { $$.p = qved_cexpr(c, c->threadId); } ; /* 436 */
putfmt: fmtcln format formjust { $$.p = zq_putFormat(c, (int)$1.n, $2.text, (uint32_t)$3.n); } ; /* 437 */
putfmt: %empty { $$.p = nullptr; } ; /* 438 */
fmtcln: ':' { $$.n = 1; } ; /* 439 */
fmtcln: %empty { $$.n = 0; } ; /* 440 */
eqexpr: idexpr ; /* 441 */
eqexpr: arrayref1 ; /* 442 */
eqexpr: thisexpr ; /* 443 */
elmttail: '=' { $$.n = 1; } ; /* 444 */
elmttail: %empty { $$.n = 0; } ; /* 445 */
error_stmt: T_ERROR { $$.stmt = zq_stmt(c, VEXAC_StmtError, 0); } ; /* 446 */
leave_stmt: T_LEAVE leavetail { $$.stmt = zq_gotoLeave(c, VEXAC_StmtLeave, $2.text); } ; /* 447 */
leavetail: identifier ; /* 448 */
leavetail: %empty { $$.p = nullptr; } ; /* 449 */
at18: %empty { $$.stmt = zq_ifStart(c, (Expr *)$-1.p); } ; /* 450 */
if_stmt: T_IF expression T_THEN at18 istmt iftail { $$.stmt = zq_ifEnd(c, $4.stmt, $5.stmt, $6.stmt); } ; /* 451 */
if_stmt: T_IF expression sc { $$.stmt = zq_subsetIf(c, (Expr *)$2.p); } ; /* 452 */
iftail: else_stmt ; /* 453 */
iftail: %empty { $$.p = nullptr; } ; /* 454 */
else_stmt: T_ELSE istmt { $$ = $2; } ; /* 455 */
at19: %empty { $$.stmt = zq_doStart(c); } ; /* 456 */
at20: %empty { zq_doScope(c, $-3.stmt); } ; /* 457 */
at21: %empty { zq_doDeclarations(c, $-5.stmt, $0.stmt); } ; /* 458 */
at22: %empty { zq_doBody(c, $-7.stmt, $0.stmt); } ; /* 459 */
do_stmt: T_DO at19 doeq docond sc at20 dcllist at21 stmtlist at22 T_END endlab { $$.stmt = zq_doEnd(c, $2.stmt, $12.text); } ; /* 460 */
endlab: identifier ; /* 461 */
endlab: %empty { $$.p = nullptr; } ; /* 462 */
docond: T_WHILE pexpr { zq_doWhile(c, (Expr *)$2.p, 0); $$.p = nullptr; } ; /* 463 */
docond: T_UNTIL pexpr { zq_doWhile(c, (Expr *)$2.p, 1); $$.p = nullptr; } ; /* 464 */
docond: %empty { $$.p = nullptr; } ; /* 465 */
doeq: doid eq expression T_TO expression doeqtail { zq_doIndex(c, (Expr *)$1.p, (Expr *)$3.p, (Expr *)$5.p, (Expr *)$6.p); $$.p = nullptr; } ; /* 466 */
doeq: %empty { $$.p = nullptr; } ; /* 467 */
doid: idexpr ; /* 468 */
doid: thisexpr ; /* 469 */
doeqtail: T_BY expression { $$ = $2; } ; /* 470 */
doeqtail: %empty { $$.p = nullptr; } ; /* 471 */
at23: %empty { $$.stmt = zq_selectStart(c); } ; /* 472 */
at24: %empty { zq_selectSelector(c, $-2.stmt, (Expr *)$-1.p); } ; /* 473 */
select_stmt: T_SELECT at23 select_expr sc at24 whenlist other_stmt T_END endlab { $$.stmt = zq_selectEnd(c, $2.stmt, (WhenNode *)$6.p, $7.stmt, $9.text); } ; /* 474 */
select_expr: pexpr ; /* 475 */
select_expr: %empty { $$.p = nullptr; } ; /* 476 */
whenlist: when_stmt whenlist { ((WhenNode *)$1.p)->next = (WhenNode *)$2.p; } ; /* 477 */
whenlist: %empty { $$.p = nullptr; } ; /* 478 */
when_stmt: T_WHEN pexpr stmtlist { $$.p = zq_when(c, (Expr *)$2.p, $3.stmt); } ; /* 479 */
other_stmt: other stmtlist { $$ = $2; } ; /* 480 */
other_stmt: %empty { $$.p = nullptr; } ; /* 481 */
other: T_OTHER ; /* 482 */
other: T_OTHERWISE ; /* 483 */
input_stmt: datainput_stmt { zq_csourceCheck(c, VEXA_QV("set statement")); } ; /* 484 */
input_stmt: threadinput_stmt ; /* 485 */
datainput_kw: T_SET { $$.stmt = zq_inputKeyword(c, QVEDSET_TOKEN_SET); } ; /* 486 */
datainput_kw: T_MERGE { $$.stmt = zq_inputKeyword(c, QVEDSET_TOKEN_MERGE); } ; /* 487 */
datainput_stmt: datainput_kw rs_datasource datainput_option_clause sc o_bystmt { $$.stmt = zq_inputStmt(c, $1.stmt, (ArgNode *)$2.p, (VexaSetOptions *)(void *)&$3, (VarnameNode *)$5.p); } ; /* 488 */
datainput_option_clause: o_indsname '/' rs_datainput_option { $$ = $3; if (!$$.w[0]) $$.w[0] = (int64_t)$1.p; } ; /* 489 */
datainput_option_clause: o_indsname { zq_optionWord((void **)&$$, 1, $1.p); } ; /* 490 */
rs_datainput_option: rs_datainput_option o_comma datainput_option { if ($3.p) $$.p = $3.p; for (int k = 0; k < 4; k++) if ($3.w[k]) $$.w[k] = $3.w[k]; } ; /* 491 */
rs_datainput_option: datainput_option ; /* 492 */
datainput_option: indsname { zq_optionWord((void **)&$$, 1, $1.p); } ; /* 493 */
datainput_option: T_INDSNUM '=' identifier { zq_optionWord((void **)&$$, 2, $3.p); } ; /* 494 */
datainput_option: T_WHERE T_SQL { zq_optionWord((void **)&$$, 0, $2.p); } ; /* 495 */
datainput_option: T_BY byvar_headtail { zq_optionWord((void **)&$$, 3, $2.p); } ; /* 496 */
datainput_option: T_ORDER T_BY byvar_headtail { zq_optionWord((void **)&$$, 3, $3.p); } ; /* 497 */
datainput_option: T_PARTITION T_BY byvar_headtail { zq_optionWord((void **)&$$, 4, $3.p); } ; /* 498 */
o_indsname: indsname ; /* 499 */
o_indsname: %empty { $$.p = nullptr; } ; /* 500 */
indsname: T_INDSNAME '=' identifier { $$ = $3; } ; /* 501 */
set_from_pair: T_SET T_FROM { $$.stmt = qved_setFromStart(c); } ; /* 502 */
threadinput_stmt: set_from_pair identifier threads sc o_bystmt { qved_setFromComplete(c, $1.stmt, $2.text, (uint32_t)$3.n, (VarnameNode *)$5.p); } ; /* 503 */
threads: T_THREADS eq integer { $$.n = qved_threadsCount(c, $3.text); } ; /* 504 */
threads: %empty { $$.n = qved_defaultThreads(c); } ; /* 505 */
bystmt: T_BY byvar_headtail sc { $$ = $2; } ; /* 506 */
bystmt: T_ORDER T_BY byvar_headtail sc { $$ = $3; } ; /* 507 */
o_bystmt: bystmt ; /* 508 */
o_bystmt: %empty { $$.p = nullptr; } ; /* 509 */
byvar_headtail: byvar_headtail byvar_entry { ((VarnameNode *)$1.w[0])->next = (VarnameNode *)$2.p; $$.w[0] = (int64_t)$2.p; } ; /* 510 */
byvar_headtail: byvar_entry { $$.w[0] = (int64_t)$1.p; } ; /* 511 */
o_byvar_direction: T_DESCENDING { $$.n = 1; } ; /* 512 */
o_byvar_direction: %empty { $$.n = 0; } ; /* 513 */
byvar_entry: o_byvar_direction identifier { $$.p = zq_byEntry(c, (uint32_t)$1.n, $2.text); } ; /* 514 */
at25: %empty { $$.stmt = zq_outputStart(c); } ; /* 515 */
output_stmt: T_OUTPUT at25 output_stmt_oargs { CompleteOutputStmt(c, $2.stmt, (ArgNode *)$3.p); $$.stmt = $2.stmt; TraceStmt(c, $$.stmt); } ; /* 516 */
output_stmt_oargs: oargs ; /* 517 */
output_stmt_oargs: %empty { $$.p = nullptr; } ; /* 518 */
oarg: dtabname { $$.p = qved_tableArg(c, $1.sym); } ; /* 519 */
oargs: oarg oargtail { ((ArgNode *)$1.p)->next = (ArgNode *)$2.p; } ; /* 520 */
oargtail: oargs ; /* 521 */
oargtail: %empty { $$.p = nullptr; } ; /* 522 */
datasource: tabname_opts { $$.p = qved_inputTableArg(c, $1.sym, (TableOpt *)$1.w[0]); } ; /* 523 */
datasource: T_SQL { $$.p = qved_rawSqlInput(c, $1.text); } ; /* 524 */
rs_datasource: rs_datasource datasource { ((ArgNode *)$1.w[0])->next = (ArgNode *)$2.p; $$.w[0] = (int64_t)$2.p; } ; /* 525 */
rs_datasource: datasource { $$.w[0] = (int64_t)$1.p; } ; /* 526 */
expression: condexpr { $$.e = zq_expression(c, $1.e); } ; /* 527 */
condexpr: orexpr ; /* 528 */
condexpr: T_IF condiftail { $$ = $2; } ; /* 529 */
condiftail: orexpr T_THEN condexpr T_ELIF condiftail { $$.e = CondExpression(c, $1.e, $3.e, $5.e); } ; /* 530 */
condiftail: orexpr T_THEN condexpr T_ELSE condexpr { $$.e = CondExpression(c, $1.e, $3.e, $5.e); } ; /* 531 */
orexpr: andexpr ; /* 532 */
orexpr: orexpr orop andexpr { $$.e = BinaryOp(c, $1.e, (uint32_t)$2.n, $3.e); } ; /* 533 */
orop: T_OR { $$.n = VEXAC_ExprOr; } ; /* 534 */
orop: '|' { $$.n = VEXAC_ExprOr; } ; /* 535 */
orop: '!' { $$.n = VEXAC_ExprOr; } ; /* 536 */
andexpr: cmprexpr { $$.e = RelopExpr(c, $1.e); } ; /* 537 */
andexpr: andexpr andop cmprexpr { $$.e = BinaryOp(c, $1.e, (uint32_t)$2.n, RelopExpr(c, $3.e)); } ; /* 538 */
andop: T_AND { $$.n = VEXAC_ExprAnd; } ; /* 539 */
andop: '&' { $$.n = VEXAC_ExprAnd; } ; /* 540 */
cmprexpr: relexpr ; /* 541 */
cmprexpr: cmprexpr cmprop relexpr { $$.e = BinaryOp(c, $1.e, (uint32_t)$2.n, $3.e); } ; /* 542 */
relexpr: concatexpr ; /* 543 */
relexpr: relexpr notop T_IN cons_list { $$.e = zq_notIn(c, $1.e, $4.cons); } ; /* 544 */
relexpr: relexpr T_IN cons_list { $$.e = InExpression(c, $1.e, $3.cons); } ; /* 545 */
relexpr: relexpr T_LIKE ex likesc { $$.e = zq_like(c, $1.e, $3.e, $4.e, 0); } ; /* 546 */
relexpr: relexpr T_NOT T_LIKE ex likesc { $$.e = zq_like(c, $1.e, $4.e, $5.e, 1); } ; /* 547 */
cmprop: lt ; /* 548 */
cmprop: gt ; /* 549 */
cmprop: le ; /* 550 */
cmprop: ge ; /* 551 */
cmprop: ne ; /* 552 */
cmprop: eq ; /* 553 */
lt: T_LT { $$.n = VEXAC_ExprLt; } ; /* 554 */
lt: '<' { $$.n = VEXAC_ExprLt; } ; /* 555 */
gt: T_GT { $$.n = VEXAC_ExprGt; } ; /* 556 */
gt: '>' { $$.n = VEXAC_ExprGt; } ; /* 557 */
le: T_LE { $$.n = VEXAC_ExprLe; } ; /* 558 */
le: T_NG { $$.n = VEXAC_ExprLe; } ; /* 559 */
ge: T_GE { $$.n = VEXAC_ExprGe; } ; /* 560 */
ge: T_NL { $$.n = VEXAC_ExprGe; } ; /* 561 */
ne: T_NE { $$.n = VEXAC_ExprNe; } ; /* 562 */
eq: T_EQ { $$.n = VEXAC_ExprEqEq; } ; /* 563 */
eq: '=' { $$.n = VEXAC_ExprEqEq; } ; /* 564 */
concatexpr: addexpr ; /* 565 */
concatexpr: concatexpr concatop addexpr { $$.e = BinaryOp(c, $1.e, (uint32_t)$2.n, $3.e); } ; /* 566 */
concatop: T_CONCAT { $$.n = VEXAC_ExprConcat; } ; /* 567 */
concatop: T_TRIMCAT { $$.n = VEXAC_ExprTrimcat; } ; /* 568 */
addexpr: multexpr ; /* 569 */
addexpr: addexpr addop multexpr { $$.e = BinaryOp(c, $1.e, (uint32_t)$2.n, $3.e); } ; /* 570 */
addop: '+' { $$.n = VEXAC_ExprAdd; } ; /* 571 */
addop: '-' { $$.n = VEXAC_ExprSub; } ; /* 572 */
multexpr: unaryexpr ; /* 573 */
multexpr: multexpr multop unaryexpr { $$.e = BinaryOp(c, $1.e, (uint32_t)$2.n, $3.e); } ; /* 574 */
multop: '*' { $$.n = VEXAC_ExprMult; } ; /* 575 */
multop: '/' { $$.n = VEXAC_ExprDiv; } ; /* 576 */
unaryexpr: minnot unaryexpr { $$.e = UnaryOp(c, (uint32_t)$1.n, $2.e); } ; /* 577 */
unaryexpr: '+' unaryexpr { $$.e = UnaryOp(c, VEXAC_ExprPlus, $2.e); } ; /* 578 */
unaryexpr: powexp ; /* 579 */
minnot: '-' { $$.n = VEXAC_ExprMinus; } ; /* 580 */
minnot: notop ; /* 581 */
notop: '^' { $$.n = VEXAC_ExprNot; } ; /* 582 */
notop: '~' { $$.n = VEXAC_ExprNot; } ; /* 583 */
notop: T_NOT { $$.n = VEXAC_ExprNot; } ; /* 584 */
likesc: T_ESCAPE ex { $$ = $2; } ; /* 585 */
likesc: %empty { $$.p = nullptr; } ; /* 586 */
powexp: ex ; /* 587 */
powexp: ex rtlop unaryexpr { $$.e = PowerExpr(c, $1.e, (uint32_t)$2.n, $3.e); } ; /* 588 */
rtlop: T_POWER { $$.n = VEXAC_ExprPow; } ; /* 589 */
rtlop: mmx ; /* 590 */
mmx: T_MIN { $$.n = VEXAC_ExprMin; } ; /* 591 */
mmx: T_MAX { $$.n = VEXAC_ExprMax; } ; /* 592 */
ex: numexpr ; /* 593 */
ex: intexpr ; /* 594 */
ex: decexpr ; /* 595 */
ex: stringexpr ; /* 596 */
ex: idexpr ; /* 597 */
ex: callexpr ; /* 598 */
ex: callsubstrexpr ; /* 599 */
ex: pexpr ; /* 600 */
ex: arrayref ; /* 601 */
ex: nullexpr ; /* 602 */
ex: dotexpr ; /* 603 */
ex: selexpr ; /* 604 */
ex: newexpr { $$.e = zq_csourceExpr(c, $1.e, "_new_"); } ; /* 605 */
ex: dtexpr { $$.e = zq_csourceExpr(c, $1.e, "date/time expressions"); } ; /* 606 */
ex: binexpr { $$.e = zq_csourceExpr(c, $1.e, "binary expressions"); } ; /* 607 */
ex: threadid_expr { $$.e = zq_csourceExpr(c, $1.e, "thread ids_"); } ; /* 608 */
arrayref1: arrsym '[' '*' ']' { $$.e = zq_allElements(c, $1.sym); } ; /* 609 */
arrayref1: arrayref ; /* 610 */
arrayref: arrsym '[' arrindlist ']' { $$.e = ArrayEltExpr(c, $1.sym, $3.el); } ; /* 611 */
arrindlist: arrind arrindtail { $1.el->next = $2.el; $$ = $1; } ; /* 612 */
arrindtail: ',' arrindlist { $$ = $2; } ; /* 613 */
arrindtail: %empty { $$.p = nullptr; } ; /* 614 */
arrind: expression { $$.el = zq_index(c, $1.e); } ; /* 615 */
fargs: farg fargtail { $1.arg->next = $2.arg; $$ = $1; } ; /* 616 */
fargs: %empty { $$.p = nullptr; } ; /* 617 */
farg: expression { $$.arg = zq_arg(c, $1.e); } ; /* 618 */
farg: varlistexpr { $$.arg = zq_arg(c, $1.e); } ; /* 619 */
fargtail: ',' farg fargtail { $2.arg->next = $3.arg; $$ = $2; } ; /* 620 */
fargtail: %empty { $$.p = nullptr; } ; /* 621 */
voidexpr: methexpr ; /* 622 */
voidexpr: callexpr ; /* 623 */
dotexpr: systemexpr ; /* 624 */
dotexpr: thisexpr ; /* 625 */
dotexpr: methexpr ; /* 626 */
thisexpr: T_THIS identifier { $$.e = zq_thisexpr(c, $2.text); } ; /* 627 */
thisexpr: firstlast { $$.e = ScalarExpr(c, $1.sym); } ; /* 628 */
firstlast: T_FIRST identifier { $$.sym = zq_firstlast(c, $2.text, 0); } ; /* 629 */
firstlast: T_LAST identifier { $$.sym = zq_firstlast(c, $2.text, 1); } ; /* 630 */
systemexpr: T_SYSTEM identifier '(' fargs ')' { $$.e = zq_system(c, $2.text, $4.arg); } ; /* 631 */
methexpr: twolev '(' fargs ')' { $$.e = zq_methexpr(c, $1.name, $3.arg, 0); } ; /* 632 */
methexpr: twolev { $$.e = zq_methexpr(c, $1.name, nullptr, 1); } ; /* 633 */
call_name: identifier ; /* 634 */
call_name: method_keyword { $$.text = zq_strdup(c, $1.text); } ; /* 635 */
callexpr: call_name '(' fargs ')' { $$.e = zq_call(c, $1.text, $3.arg); } ; /* 636 */
callexpr: T_PUT '(' farg ',' format formjust ')' { $$.e = zq_putCall(c, $3.arg, $5.text, (int)$6.n); } ; /* 637 */
callexpr: T_NULL '(' farg ')' { $$.e = zq_nullCall(c, $3.arg); } ; /* 638 */
callexpr: T_SQL { $$.e = zq_sql(c, $1.text); } ; /* 639 */
format: T_FORMAT ; /* 640 */
format: DCONST { $$.text = zq_numberFormat(c, $1.text); } ; /* 641 */
newexpr: T_NEW scope type_name '(' fargs ')' { $$.e = zq_new(c, $2.scope, $3.name, $5.arg); } ; /* 642 */
formjust: '-' identifier { $$.n = zq_justify(c, $2.text); } ; /* 643 */
formjust: %empty { $$.n = 0; } ; /* 644 */
callsubstrexpr: T_SUBSTR '(' fargs ')' { $$.e = zq_keywordCall(c, "SUBSTR", $3.arg); } ; /* 645 */
binexpr: bincons { $$.e = zq_binLiteral(c, $1.text); } ; /* 646 */
numexpr: number { $$.e = zq_numLiteral(c, $1.text); } ; /* 647 */
numexpr: missing { $$.e = zq_numLiteral(c, $1.text); } ; /* 648 */
decexpr: NCONST { $$.e = zq_decLiteral(c, $1.text); } ; /* 649 */
dtexpr: LITERAL_DATE ; /* 650 */
dtexpr: LITERAL_TIME ; /* 651 */
dtexpr: LITERAL_TS ; /* 652 */
dtexpr: T_DATE cstring { $$.e = zq_dateTimeLiteral(c, $2.text, VEXA_TypeDate); } ; /* 653 */
dtexpr: T_TIME cstring { $$.e = zq_dateTimeLiteral(c, $2.text, VEXA_TypeTime); } ; /* 654 */
dtexpr: T_TIMESTAMP cstring { $$.e = zq_dateTimeLiteral(c, $2.text, VEXA_TypeTimeStamp); } ; /* 655 */
intexpr: integer { $$.e = zq_intLiteral(c, $1.text); } ; /* 656 */
stringexpr: string { $$.e = zq_stringLiteral(c, $1.text, 1); } ; /* 657 */
stringexpr: cstring { $$.e = zq_stringLiteral(c, $1.text, 0); } ; /* 658 */
idexpr: identifier { $$.e = zq_idexpr(c, $1.text); } ; /* 659 */
selexpr: T_SELECT select_expr whenresultlist otherexpr T_END { $$.e = zq_select(c, $2.e, $3.when, $4.e); } ; /* 660 */
whenresultlist: whenresult whenresultlisttail { $$.when = zq_whenExprList($1.when, $2.when); } ; /* 661 */
whenresultlisttail: whenresultlist ; /* 662 */
whenresultlisttail: %empty { $$.p = nullptr; } ; /* 663 */
whenresult: whenexprlist expression { $$.when = zq_whenExprResult($1.when, $2.e); } ; /* 664 */
whenexprlist: T_WHEN pexpr whenexprlisttail { $$.when = zq_whenExpr(c, $2.e, $3.when); } ; /* 665 */
whenexprlisttail: whenexprlist ; /* 666 */
whenexprlisttail: %empty { $$.p = nullptr; } ; /* 667 */
otherexpr: other expression { $$ = $2; } ; /* 668 */
otherexpr: %empty { $$.p = nullptr; } ; /* 669 */
pexpr: '(' expression ')' { $$.e = zq_paren(c, $2.e); } ; /* 670 */
nullexpr: T_NULL { $$.e = zq_nullExpr(c); } ; /* 671 */
identifier: IDENT { $$.text = zq_identifier(c, $1.text); } ; /* 672 */
identifier: keyword { $$.text = zq_keywordName(c, $1.text); } ; /* 673 */
keyword: T_AND ; /* 674 */
keyword: T_AS ; /* 675 */
keyword: T_DIM ; /* 676 */
keyword: T_YALD_OPTIONS ; /* 677 */
keyword: T_EQ ; /* 678 */
keyword: T_GE ; /* 679 */
keyword: T_GT ; /* 680 */
keyword: T_IN ; /* 681 */
keyword: T_LE ; /* 682 */
keyword: T_LT ; /* 683 */
keyword: T_NE ; /* 684 */
keyword: T_NG ; /* 685 */
keyword: T_NL ; /* 686 */
keyword: T_OR ; /* 687 */
keyword: T_PACKAGE ; /* 688 */
keyword: T_RETURNS ; /* 689 */
keyword: T_THREAD ; /* 690 */
keyword: T_THREADS ; /* 691 */
keyword: T_TO ; /* 692 */
bincons: BCONST ; /* 693 */
bincons: XCONST ; /* 694 */
number: fconst { $$.text = zq_number(c, $1.text); } ; /* 695 */
fconst: FCONST ; /* 696 */
fconst: DCONST ; /* 697 */
integer: ICONST { $$.text = zq_integer(c, $1.text); } ; /* 698 */
string: SCONST { $$.text = zq_nstring(c, $1.text); } ; /* 699 */
cstring: CCONST ; /* 700 */
missing: '.' { $$.text = zq_missingText(c); } ; /* 701 */
missing: T_MISS ; /* 702 */

%%
