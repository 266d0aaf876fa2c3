/*
 * Evaluates debugger expressions in two passes: CompileExpression turns infix text into postfix
 * items with an operator stack, and EvaluatePostfix runs these on a stack of 64-bit values. Both
 * work from kOperators, whose indices are the operator numbers in the postfix. Names, references
 * and memory reads go through the caller's IExpressionFunctions. Two constructs span a pair of
 * neighbouring items: ":" followed by "?", and "," followed by the memory read.
 */
#include "core/debug/expressions/ExpressionParser.h"

#include "common/Host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A higher priority binds tighter, operands is how many values evaluation pops, and unary marks
// the signs that share their text with a binary operator; ~ and ! need no mark.
struct Operator {
    char text[4];
    u8 priority, length, operands;
    bool unary;
};

// Each number up to OpMem is the index of its row in kOperators, so the two lists must keep one
// order. OpNone lies behind the table.
enum : u64 {
    OpOpen = 0, OpClose, OpMemOpen, OpMemClose, OpMemSize, OpSign, OpNeg, OpBitNot, OpLogNot, OpMul, OpDiv, OpMod,
    OpAdd, OpSub, OpShl, OpShr, OpGreaterEqual, OpGreater, OpLessEqual, OpLess, OpEqual, OpNotEqual, OpBitAnd,
    OpBitXor, OpBitOr, OpLogAnd, OpLogOr, OpTernary, OpTernaryElse, OpValue, OpMem, OpNone,
};

// The signs stand before the binary + and -, so they win the tie where a sign is allowed. "?" is
// one below ":", which makes c ? a : b come out as c a b : ?, the order EvaluatePostfix expects.
constexpr Operator kOperators[] = {
    {"(", 25, 1, 0, false},  {")", 25, 1, 0, false},  {"[", 4, 1, 0, false},   {"]", 4, 1, 0, false},
    {",", 5, 1, 2, false},   {"+", 22, 1, 1, true},   {"-", 22, 1, 1, true},   {"~", 22, 1, 1, false},
    {"!", 22, 1, 1, false},  {"*", 21, 1, 2, false},  {"/", 21, 1, 2, false},  {"%", 21, 1, 2, false},
    {"+", 20, 1, 2, false},  {"-", 20, 1, 2, false},  {"<<", 19, 2, 2, false}, {">>", 19, 2, 2, false},
    {">=", 18, 2, 2, false}, {">", 18, 1, 2, false},  {"<=", 18, 2, 2, false}, {"<", 18, 1, 2, false},
    {"==", 17, 2, 2, false}, {"!=", 17, 2, 2, false}, {"&", 16, 1, 2, false},  {"^", 15, 1, 2, false},
    {"|", 14, 1, 2, false},  {"&&", 13, 2, 2, false}, {"||", 12, 2, 2, false}, {"?", 10, 1, 0, false},
    {":", 11, 1, 3, false},  {"", 0, 0, 0, false},    {"[]", 0, 0, 1, false},
};
// Catches a row added or lost, but not two rows exchanged.
static_assert(std::size(kOperators) == OpMem + 1);

constexpr size_t kMaxToken = 255;
// What getReferenceKind answers for a float-typed reference.
constexpr int kFloatReference = 2;

const char* tr(const char* message) {
    return Host::TranslateCStr("ExpressionParser", message);
}

// The translated message with one text or number put in its placeholder.
template <typename T> std::string trf(const char* message, T argument) {
    // snprintf cuts a long text at 511 characters. The message must hold one placeholder that fits
    // T, in its translations as well.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), tr(message), argument);
    return buffer;
}

bool is_token_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '.' ||
           c == '@' || c == '_';
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above each accepted radix, so the digit >= radix test in ParseNumber turns the character
    // away.
    return 99;
}

// Digits with exactly one dot: 1.5 passes, 1.2.3 and 1e5 do not.
bool is_float_text(const char* token) {
    int dots = 0;
    for (const char* p = token; *p; p++) {
        if (*p == '.') dots++;
        else if (*p < '0' || *p > '9') return false;
    }
    return dots == 1;
}

// A float travels as its bit pattern in the low 32 bits of a 64-bit value; bits_float is the way
// back and drops the upper half.
u32 float_bits(float f) {
    u32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}
float bits_float(u64 v) {
    const u32 bits = static_cast<u32>(v);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

// A length of 0 or less means up to the closing zero. A suffix is looked for only when there is no
// prefix, and value is written only on success.
bool ParseNumber(const char* text, int defaultRadix, int length, u64& value) {
    const char* begin = text;
    const char* end = text + (length > 0 ? static_cast<size_t>(length) : std::strlen(text));
    int radix = defaultRadix;
    if (begin < end && *begin == '$') {
        radix = 16;
        begin++;
    } else if (end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X' || begin[1] == 'o' ||
                                                        begin[1] == 'O')) {
        radix = (begin[1] == 'x' || begin[1] == 'X') ? 16 : 8;
        begin += 2;
    } else if (begin < end) {
        const char last = end[-1];
        // b is a digit in radix 16, so "1b" is 27 there but binary 1 with a default of 10.
        if ((last == 'b' || last == 'B') && defaultRadix != 16) radix = 2, end--;
        else if (last == 'o' || last == 'O') radix = 8, end--;
        else if (last == 'h' || last == 'H') radix = 16, end--;
    }
    if (radix != 2 && radix != 8 && radix != 10 && radix != 16) return false;
    u64 result = 0;
    for (const char* p = begin; p < end; p++) {
        const int digit = digit_value(*p);
        if (digit >= radix) return false;
        // Tested before the multiplication, which would wrap: in radix 16 with digit 0, a result
        // above 0x0FFFFFFFFFFFFFFF is refused.
        if (result > (~0ull - static_cast<u64>(digit)) / static_cast<u64>(radix)) return false;
        result = result * static_cast<u64>(radix) + static_cast<u64>(digit);
    }
    value = result;
    return true;
}

// Numbers and names go straight to out; an operator waits on the stack until one of equal or lower
// priority, a closing sign or the end releases it. On failure error is set and out may hold a
// partial list.
bool CompileExpression(const char* text, IExpressionFunctions* functions, PostfixExpression& out, std::string& error) {
    out.clear();
    std::vector<u64> stack;
    // What came before decides whether + or - is a sign; OpNone at the start lets "-1" begin an
    // expression.
    u64 previous = OpNone;
    const char* p = text;
    char token[kMaxToken + 1];
    while (true) {
        while (*p == ' ' || *p == '\t') p++;
        if (!*p) break;
        const char first = *p;
        const bool number = first >= '0' && first <= '9';
        const bool name = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == '@';
        if (number || name) {
            size_t n = 0;
            while (is_token_char(p[n])) {
                if (n + 1 >= kMaxToken) {
                    error = tr("Token too long.");
                    return false;
                }
                token[n] = p[n];
                n++;
            }
            token[n] = 0;
            p += n;
            // A name is tried as a reference, then as a symbol, then as hexadecimal digits, so
            // "ff" means 255 only where neither lookup claims it.
            u64 value = 0;
            if (number && is_float_text(token)) {
                out.push_back({EXCOMM_CONST_FLOAT, float_bits(static_cast<float>(std::atof(token)))});
            } else if (number) {
                // Numbers are hexadecimal by default: "10" is 16.
                if (!ParseNumber(token, 16, 0, value)) {
                    error = trf("Invalid number \"%s\".", token);
                    return false;
                }
                out.push_back({EXCOMM_CONST, value});
            } else if (functions->parseNamedReference(token, value)) {
                out.push_back({EXCOMM_REF, value});
            } else if (functions->parseSymbol(token, value) || ParseNumber(token, 16, 0, value)) {
                out.push_back({EXCOMM_CONST, value});
            } else {
                error = trf("Invalid symbol \"%s\".", token);
                return false;
            }
            previous = OpValue;
            continue;
        }
        // The longest operator text that matches; the lower index on a tie. Unary signs only where no value
        // or closing parenthesis comes before.
        u64 op = OpNone;
        size_t length = 0;
        // Ends before the OpMem row, whose "[]" would otherwise match as an operator of two
        // characters.
        for (u64 i = 0; i <= OpTernaryElse; i++) {
            const Operator& o = kOperators[i];
            if (o.unary && (previous == OpClose || previous == OpValue)) continue;
            if (o.length > length && std::strncmp(p, o.text, o.length) == 0) op = i, length = o.length;
        }
        if (op == OpNone) {
            error = trf("Invalid operator at \"%s\".", p);
            return false;
        }
        p += length;
        switch (op) {
        case OpOpen:
        case OpMemOpen:
            stack.push_back(op);
            break;
        case OpClose:
        case OpMemClose: {
            const u64 open = op == OpClose ? OpOpen : OpMemOpen;
            while (true) {
                if (stack.empty()) {
                    error = tr(op == OpClose ? "Closing parenthesis without opening one."
                                             : "Closing bracket without opening one.");
                    return false;
                }
                const u64 top = stack.back();
                stack.pop_back();
                if (top == open) break;
                out.push_back({EXCOMM_OP, top});
            }
            // The bracket ends in a memory read, and counting it as a value makes the - in [a]-1 a
            // subtraction.
            if (op == OpMemClose) {
                out.push_back({EXCOMM_OP, OpMem});
                op = OpValue;
            }
            break;
        }
        default:
            // Equal priority also releases, so 8-4-2 becomes 8 4 - 2 -, which is (8-4)-2. An open
            // parenthesis or bracket stops the search.
            while (!stack.empty() && stack.back() != OpOpen && stack.back() != OpMemOpen &&
                   kOperators[stack.back()].priority >= kOperators[op].priority) {
                out.push_back({EXCOMM_OP, stack.back()});
                stack.pop_back();
            }
            stack.push_back(op);
            break;
        }
        previous = op;
    }
    while (!stack.empty()) {
        const u64 top = stack.back();
        stack.pop_back();
        if (top == OpOpen || top == OpMemOpen) {
            // An unclosed bracket would otherwise read nothing at all.
            error = tr(top == OpOpen ? "Parenthesis not closed." : "Bracket not closed.");
            return false;
        }
        out.push_back({EXCOMM_OP, top});
    }
    return true;
}

namespace {

// The operators that read single-precision values in float mode; the others stay integer operations.
bool float_operation(u64 op, u64 left, u64 right, u64& result) {
    const float l = bits_float(left), r = bits_float(right);
    switch (op) {
    case OpNeg: result = float_bits(-bits_float(right)); return true;
    case OpMul: result = float_bits(l * r); return true;
    case OpDiv: result = float_bits(l / r); return true;
    case OpAdd: result = float_bits(l + r); return true;
    case OpSub: result = float_bits(l - r); return true;
    case OpGreaterEqual: result = l >= r; return true;
    case OpGreater: result = l > r; return true;
    case OpLessEqual: result = l <= r; return true;
    case OpLess: result = l < r; return true;
    default: return false;
    }
}

} // namespace

bool EvaluatePostfix(const PostfixExpression& postfix, IExpressionFunctions* functions, u64& value, std::string& error) {
    std::vector<u64> stack;
    // Turned on by the first float constant or float reference and kept on; operations that came
    // earlier in the postfix were done on integers.
    bool floatMode = false;
    for (size_t i = 0; i < postfix.size(); i++) {
        const auto [kind, item] = postfix[i];
        if (kind == EXCOMM_CONST) {
            stack.push_back(item);
            continue;
        }
        if (kind == EXCOMM_CONST_FLOAT) {
            floatMode = true;
            stack.push_back(item);
            continue;
        }
        if (kind == EXCOMM_REF) {
            if (functions->getReferenceKind(item) == kFloatReference) floatMode = true;
            stack.push_back(functions->evaluateReference(item));
            continue;
        }
        const u64 op = item;
        if (op > OpMem) {
            error = tr("Invalid expression (Too many constants?)");
            return false;
        }
        const Operator& o = kOperators[op];
        if (op == OpTernary) return false; // a "?" without its ":"
        // Makes the back() and pop_back() calls below valid.
        if (stack.size() < o.operands) {
            error = tr("Not enough arguments.");
            return false;
        }
        if (o.operands == 1) {
            const u64 x = stack.back();
            stack.pop_back();
            u64 result = 0;
            if (op == OpMem) {
                // A plain [x] reads with size 4; a read with its own size does not get here, as
                // the "," branch steps over this item.
                if (!functions->readMemoryValue(static_cast<u32>(x), 4, result, error)) return false;
            } else if (floatMode && op == OpNeg) {
                float_operation(op, 0, x, result);
            } else {
                switch (op) {
                case OpSign: result = x; break;
                case OpNeg: result = 0 - x; break;
                case OpBitNot: result = ~x; break;
                case OpLogNot: result = x == 0; break;
                default: break;
                }
            }
            stack.push_back(result);
            continue;
        }
        if (o.operands == 3) {
            // Values come off in reverse: for c ? a : b the top is b. Both arms have already been
            // evaluated, their memory reads included.
            const u64 b = stack.back();
            stack.pop_back();
            const u64 a = stack.back();
            stack.pop_back();
            const u64 c = stack.back();
            stack.pop_back();
            // ":" does the choosing and needs its "?" as the next item, which i++ then skips.
            if (i + 1 >= postfix.size() || postfix[i + 1] != std::pair<u64, u64>{EXCOMM_OP, OpTernary}) {
                error = tr("Invalid tertiary operator.");
                return false;
            }
            i++;
            stack.push_back(c != 0 ? a : b);
            continue;
        }
        // "(" has no operands and gets here when a bracket closes over it: [(1] compiles to 1 ( []
        // and is refused at this point.
        if (o.operands != 2) {
            error = tr("Invalid expression (Too many constants?)");
            return false;
        }
        const u64 right = stack.back();
        stack.pop_back();
        const u64 left = stack.back();
        stack.pop_back();
        u64 result = 0;
        // [a,2] compiles to a 2 , [] so left is the address and right the size; the read is done
        // here and the [] item skipped.
        if (op == OpMemSize) {
            if (i + 1 >= postfix.size() || postfix[i + 1] != std::pair<u64, u64>{EXCOMM_OP, OpMem}) {
                error = tr("Invalid memsize operator.");
                return false;
            }
            i++;
            if (!functions->readMemoryValue(static_cast<u32>(left), static_cast<int>(right), result, error)) return false;
            stack.push_back(result);
            continue;
        }
        // Integer division by zero is undefined. The test reads the raw bits, so a divisor of 0.0
        // is refused in float mode too.
        if ((op == OpDiv || op == OpMod) && right == 0) {
            error = tr(op == OpDiv ? "Division by zero." : "Modulo by zero.");
            return false;
        }
        if (!(floatMode && float_operation(op, left, right, result))) {
            switch (op) {
            case OpMul: result = left * right; break;
            case OpDiv: result = left / right; break;
            case OpMod: result = left % right; break;
            case OpAdd: result = left + right; break;
            case OpSub: result = left - right; break;
            // The mask keeps the count below 64, where a shift is defined: a count of 65 shifts by
            // 1.
            case OpShl: result = left << (right & 63); break;
            case OpShr: result = left >> (right & 63); break;
            case OpGreaterEqual: result = left >= right; break;
            case OpGreater: result = left > right; break;
            case OpLessEqual: result = left <= right; break;
            case OpLess: result = left < right; break;
            case OpEqual: result = left == right; break;
            case OpNotEqual: result = left != right; break;
            case OpBitAnd: result = left & right; break;
            case OpBitXor: result = left ^ right; break;
            case OpBitOr: result = left | right; break;
            // No short circuit: both sides were computed before.
            case OpLogAnd: result = left != 0 && right != 0; break;
            case OpLogOr: result = left != 0 || right != 0; break;
            default: break;
            }
        }
        stack.push_back(result);
    }
    // An empty text leaves no value and "1 2" leaves two; both are refused here.
    if (stack.size() != 1) {
        error = tr("Invalid expression (Too many constants?)");
        return false;
    }
    value = stack.back();
    return true;
}

bool ParseAndEvaluateExpression(const char* text, IExpressionFunctions* functions, u64& value, std::string& error) {
    PostfixExpression postfix;
    // The && keeps a failed compile's partial postfix from being evaluated and leaves its error
    // text in place.
    return CompileExpression(text, functions, postfix, error) && EvaluatePostfix(postfix, functions, value, error);
}
