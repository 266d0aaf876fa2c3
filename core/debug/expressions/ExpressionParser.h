#pragma once
// Debugger expressions: infix text over numbers, registers, symbols and guest memory ("[a]", "[a,size]"),
// compiled once into a postfix sequence and evaluated as often as needed. Everything CPU-specific goes
// through IExpressionFunctions.

#include "common/Types.h"

#include <string>
#include <utility>
#include <vector>

enum ExpressionTokenKind : u64 {
    EXCOMM_CONST = 0,
    EXCOMM_CONST_FLOAT = 1, // an IEEE single-precision bit pattern in the low 32 bits
    EXCOMM_REF = 2,
    EXCOMM_OP = 3,
};

// (kind, value) pairs: a constant, a reference index or an operator index.
using PostfixExpression = std::vector<std::pair<u64, u64>>;

class IExpressionFunctions {
public:
    virtual ~IExpressionFunctions() = default;
    virtual bool parseNamedReference(const char* text, u64& index) = 0;
    virtual bool parseSymbol(const char* text, u64& value) = 0;
    virtual u64 evaluateReference(u64 index) = 0;
    // 2 for a float-typed reference, 0 otherwise.
    virtual int getReferenceKind(u64 index) = 0;
    virtual bool readMemoryValue(u32 address, int size, u64& value, std::string& error) = 0;
};

// Length 0 is the whole text. "$", "0x" and "0o" prefixes and "b", "o", "h" suffixes choose the radix
// ("b" is a digit when the default is 16); a value past 64 bits is no number.
bool ParseNumber(const char* text, int defaultRadix, int length, u64& value);
bool CompileExpression(const char* text, IExpressionFunctions* functions, PostfixExpression& out, std::string& error);
bool EvaluatePostfix(const PostfixExpression& postfix, IExpressionFunctions* functions, u64& value, std::string& error);
bool ParseAndEvaluateExpression(const char* text, IExpressionFunctions* functions, u64& value, std::string& error);
