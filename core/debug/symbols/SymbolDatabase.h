#pragma once
// The symbol database of one guest CPU: symbol sources, functions (with hash and no-return mark), global
// variables with their types, labels, data types and modules (IRX modules with their versions). Every
// symbol belongs to one source, so an import is undone by destroying its source's symbols; a private
// database filled on a worker is moved into the shared one in one merge. Not locked: the guardian is.
// Handles are unique among all databases of the process, so a merge moves symbols as they are.

#include "common/Types.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ccc {

using Handle = u32;
inline constexpr Handle kNoHandle = 0xFFFFFFFF;
inline constexpr u32 kNoAddress = 0xFFFFFFFF;

enum class BuiltInClass : u8 {
    Void = 0,
    Unsigned8 = 1,
    Signed8 = 2,
    Unqualified8 = 3,
    Bool8 = 4,
    Unsigned16 = 5,
    Signed16 = 6,
    Unsigned32 = 7,
    Signed32 = 8,
    Float32 = 9,
    Unsigned64 = 10,
    Signed64 = 11,
    Float64 = 12,
    Unsigned128 = 13,
    Signed128 = 14,
};
// Bytes of one value of the class (0 for void).
u32 BuiltInSize(BuiltInClass c);

// The type of a global variable or a data type: a built-in class, a reference to a data type of the same
// database, or an array of an element type.
struct TypeNode {
    enum class Kind : u8 { BuiltIn, TypeName, Array };
    Kind kind = Kind::BuiltIn;
    BuiltInClass builtIn = BuiltInClass::Void;
    Handle dataType = kNoHandle;
    std::shared_ptr<const TypeNode> element;
    u32 elementCount = 0;
    u32 size = 0; // bytes

    static TypeNode MakeBuiltIn(BuiltInClass c);
    static TypeNode MakeTypeName(Handle dataType, u32 size);
    static TypeNode MakeArray(TypeNode element, u32 count, u32 size);
};

struct SymbolSource {
    Handle handle = kNoHandle;
    std::string name;
};

// What every symbol has.
struct Symbol {
    Handle handle = kNoHandle;
    std::string name;
    u32 address = kNoAddress;
    Handle source = kNoHandle;
    Handle module = kNoHandle;
    bool HasAddress() const { return address != kNoAddress; }
};

struct Function : Symbol {
    u32 size = 0;
    std::optional<u32> hash;
    bool noReturn = false;
};

struct GlobalVariable : Symbol {
    TypeNode type;
};

struct Label : Symbol {
    bool junk = false; // an assembler-local name that names nothing a reader wants
};

struct DataType : Symbol {
    TypeNode type;
};

struct Module : Symbol {
    bool irx = false;
    u32 major = 0, minor = 0;
};

enum class SymbolKind : u8 { Function, GlobalVariable, Label, DataType, Module };

struct SymbolRef {
    SymbolKind kind;
    Handle handle;
};

class SymbolDatabase {
public:
    SymbolDatabase() = default;
    SymbolDatabase(SymbolDatabase&&) = default;
    SymbolDatabase& operator=(SymbolDatabase&&) = default;
    // The name index refers to the symbols' own names, which a copy would not carry over.
    SymbolDatabase(const SymbolDatabase&) = delete;
    SymbolDatabase& operator=(const SymbolDatabase&) = delete;

    // The source of that name, made when there is none.
    Handle GetOrCreateSource(std::string_view name);
    const SymbolSource* Source(Handle handle) const;
    std::optional<Handle> FindSource(std::string_view name) const;
    const std::map<Handle, SymbolSource>& Sources() const { return sources_; }

    // Null with the reason in error when the source (or the module, unless kNoHandle) is not there.
    Function* CreateFunction(std::string name, u32 address, Handle source, Handle module, std::string& error);
    GlobalVariable* CreateGlobalVariable(std::string name, u32 address, TypeNode type, Handle source,
                                         Handle module, std::string& error);
    Label* CreateLabel(std::string name, u32 address, Handle source, Handle module, std::string& error);
    DataType* CreateDataType(std::string name, TypeNode type, Handle source, std::string& error);
    Module* CreateModule(std::string name, Handle source, std::string& error);

    const std::map<Handle, Function>& Functions() const { return functions_; }
    std::map<Handle, Function>& Functions() { return functions_; }
    const std::map<Handle, GlobalVariable>& GlobalVariables() const { return globals_; }
    const std::map<Handle, Label>& Labels() const { return labels_; }
    const std::map<Handle, DataType>& DataTypes() const { return dataTypes_; }
    const std::map<Handle, Module>& Modules() const { return modules_; }

    Function* FunctionStartingAt(u32 address);
    const Function* FunctionStartingAt(u32 address) const;
    // The function whose [address, address + size) holds the address.
    const Function* FunctionOverlapping(u32 address) const;
    // The first label at the address that is not junk.
    const Label* FirstLabelAt(u32 address) const;
    // Any symbol of that name with an address (functions first, then variables, labels).
    std::optional<u32> SymbolAddressByName(std::string_view name) const;
    std::vector<Handle> ModulesNamed(std::string_view name) const;

    // Destroys every symbol of the source (the source stays).
    void DestroySymbolsFromSource(Handle source);
    // Destroys the module with every symbol that belongs to it.
    void DestroyModule(Handle module);
    void Clear();
    // Moves every source and symbol of other into this database (sources of one name become one); other is
    // left empty.
    void Merge(SymbolDatabase&& other);

    size_t SymbolCount() const;
    // Room in the name index for that many more symbols, so that a large import does not grow it step by
    // step.
    void Reserve(size_t symbols) { byName_.reserve(byName_.size() + symbols); }

private:
    static Handle next();
    bool check(Handle source, Handle module, std::string& error) const;
    void index(SymbolKind kind, const Symbol& s);
    void unindex(SymbolKind kind, const Symbol& s);
    template <typename Pred> void destroy_where(Pred pred);

    std::map<Handle, SymbolSource> sources_;
    std::map<Handle, Function> functions_;
    std::map<Handle, GlobalVariable> globals_;
    std::map<Handle, Label> labels_;
    std::map<Handle, DataType> dataTypes_;
    std::map<Handle, Module> modules_;
    std::multimap<u32, Handle> functionsByAddress_;
    std::multimap<u32, Handle> labelsByAddress_;
    // Keys view the names held by the symbols' map nodes, which neither a merge nor a move reallocates.
    std::unordered_multimap<std::string_view, SymbolRef> byName_;
};

} // namespace ccc
