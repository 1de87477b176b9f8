/*
 * builders.h - every tree builder and rule action the grammar calls.
 */
#ifndef VEXA_FRONTEND_BUILDERS_H
#define VEXA_FRONTEND_BUILDERS_H

#include "frontend/build/arrays.h"
#include "frontend/parse/body_actions.h"
#include "frontend/build/build_calls.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/parse/expr_actions.h"
#include "frontend/refs/formats.h"
#include "frontend/build/methods.h"
#include "frontend/build/native_calls.h"
#include "frontend/build/retain.h"
#include "frontend/build/varlists.h"

#endif
