/*
 * builders.h - every tree builder and rule action the grammar calls.
 */
#ifndef VEXA_FRONTEND_BUILDERS_H
#define VEXA_FRONTEND_BUILDERS_H

#include "frontend/arrays.h"
#include "frontend/body_actions.h"
#include "frontend/build_calls.h"
#include "frontend/build_expr.h"
#include "frontend/build_stmt.h"
#include "frontend/declarations.h"
#include "frontend/expr_actions.h"
#include "frontend/formats.h"
#include "frontend/methods.h"
#include "frontend/native_calls.h"
#include "frontend/retain.h"
#include "frontend/varlists.h"

#endif
