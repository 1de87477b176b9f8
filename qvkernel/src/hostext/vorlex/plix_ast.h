// The compiled form of plix text: functions as trees of statements and
// expressions, with the names resolved to variable slots.
#ifndef QVKERNEL_HOSTEXT_VORLEX_PLIX_AST_H
#define QVKERNEL_HOSTEXT_VORLEX_PLIX_AST_H

#include <memory>
#include <string>
#include <vector>

#include <qvkernel/runtime/vorlex.h>

namespace qvk::vorlex {

enum class Op {
    Number, Text, Missing, Var, Element, Dim, Length, IsMissing,
    Neg, Not, Add, Sub, Mul, Div, Concat, Eq, Ne, Lt, Le, Gt, Ge, And, Or
};

struct Expr {
    Op op;
    int line = 0;
    double number = 0;
    std::string text;
    int var = -1;                     // Var, Element, Dim
    std::unique_ptr<Expr> a, b;
};

enum class StmtKind { Assign, If, Return, Error };

struct Stmt {
    StmtKind kind;
    int line = 0;
    int var = -1;                     // Assign
    std::unique_ptr<Expr> value;      // Assign, If (condition), Return (may be null), Error
    std::vector<std::unique_ptr<Stmt>> then, otherwise;
};

// Parameters first, in order, then the locals.
struct Variable {
    std::string name;                 // lower-cased
    std::string written;              // as written
    char type = 'n';                  // 'n' or 'c'; locals take what they are given
    bool array = false;
    bool byref = false;
};

struct Array {
    char type = 'n';
    int32_t count = 0;
    const void *elements = nullptr;   // doubles or X_STRINGs, read in place
};

struct Function {
    VorlexFunction handle{};          // first: the caller's view
    std::string name;                 // lower-cased
    int line = 0;
    int32_t nparms = 0;
    std::vector<Variable> vars;
    std::vector<std::unique_ptr<Stmt>> body;
    std::vector<void *> slots;        // frame 0's value slots
    VorlexFrame frame{};
    std::vector<std::unique_ptr<Array>> arrays;
};

// Compiles text into functions; false with the first error's message and line.
bool compilePlix(const char *text, size_t len, std::vector<std::unique_ptr<Function>> &out, std::string &message,
                 int &line);

} // namespace qvk::vorlex

#endif
