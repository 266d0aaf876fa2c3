#include "core/debug/symbols/SymbolDatabase.h"

#include <algorithm>
#include <atomic>

namespace ccc {

u32 BuiltInSize(BuiltInClass c) {
    switch (c) {
    case BuiltInClass::Void: return 0;
    case BuiltInClass::Unsigned8:
    case BuiltInClass::Signed8:
    case BuiltInClass::Unqualified8:
    case BuiltInClass::Bool8: return 1;
    case BuiltInClass::Unsigned16:
    case BuiltInClass::Signed16: return 2;
    case BuiltInClass::Unsigned32:
    case BuiltInClass::Signed32:
    case BuiltInClass::Float32: return 4;
    case BuiltInClass::Unsigned64:
    case BuiltInClass::Signed64:
    case BuiltInClass::Float64: return 8;
    case BuiltInClass::Unsigned128:
    case BuiltInClass::Signed128: return 16;
    }
    return 0;
}

TypeNode TypeNode::MakeBuiltIn(BuiltInClass c) {
    TypeNode t;
    t.kind = Kind::BuiltIn;
    t.builtIn = c;
    t.size = BuiltInSize(c);
    return t;
}

TypeNode TypeNode::MakeTypeName(Handle dataType, u32 size) {
    TypeNode t;
    t.kind = Kind::TypeName;
    t.dataType = dataType;
    t.size = size;
    return t;
}

TypeNode TypeNode::MakeArray(TypeNode element, u32 count, u32 size) {
    TypeNode t;
    t.kind = Kind::Array;
    t.element = std::make_shared<const TypeNode>(std::move(element));
    t.elementCount = count;
    t.size = size;
    return t;
}

Handle SymbolDatabase::next() {
    static std::atomic<Handle> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

Handle SymbolDatabase::GetOrCreateSource(std::string_view name) {
    if (const auto found = FindSource(name)) return *found;
    const Handle h = next();
    sources_.emplace_hint(sources_.end(), h, SymbolSource{h, std::string(name)});
    return h;
}

const SymbolSource* SymbolDatabase::Source(Handle handle) const {
    const auto it = sources_.find(handle);
    return it == sources_.end() ? nullptr : &it->second;
}

std::optional<Handle> SymbolDatabase::FindSource(std::string_view name) const {
    for (const auto& [h, s] : sources_)
        if (s.name == name) return h;
    return std::nullopt;
}

bool SymbolDatabase::check(Handle source, Handle module, std::string& error) const {
    if (!sources_.count(source)) {
        error = "Symbol source does not exist.";
        return false;
    }
    if (module != kNoHandle && !modules_.count(module)) {
        error = "Module does not exist.";
        return false;
    }
    return true;
}

void SymbolDatabase::index(SymbolKind kind, const Symbol& s) {
    byName_.emplace(s.name, SymbolRef{kind, s.handle});
    if (kind == SymbolKind::Function) functionsByAddress_.emplace(s.address, s.handle);
    if (kind == SymbolKind::Label) labelsByAddress_.emplace(s.address, s.handle);
}

namespace {
void erase_pair(std::multimap<u32, Handle>& m, u32 key, Handle h) {
    auto [b, e] = m.equal_range(key);
    for (auto it = b; it != e; ++it)
        if (it->second == h) {
            m.erase(it);
            return;
        }
}
} // namespace

void SymbolDatabase::unindex(SymbolKind kind, const Symbol& s) {
    auto [b, e] = byName_.equal_range(s.name);
    for (auto it = b; it != e; ++it)
        if (it->second.kind == kind && it->second.handle == s.handle) {
            byName_.erase(it);
            break;
        }
    if (kind == SymbolKind::Function) erase_pair(functionsByAddress_, s.address, s.handle);
    if (kind == SymbolKind::Label) erase_pair(labelsByAddress_, s.address, s.handle);
}

template <typename T> static T make_symbol(Handle h, std::string name, u32 address, Handle source, Handle module) {
    T s;
    s.handle = h;
    s.name = std::move(name);
    s.address = address;
    s.source = source;
    s.module = module;
    return s;
}

Function* SymbolDatabase::CreateFunction(std::string name, u32 address, Handle source, Handle module,
                                         std::string& error) {
    if (!check(source, module, error)) return nullptr;
    const Handle h = next();
    auto it = functions_.emplace_hint(functions_.end(), h,
                                      make_symbol<Function>(h, std::move(name), address, source, module));
    index(SymbolKind::Function, it->second);
    return &it->second;
}

GlobalVariable* SymbolDatabase::CreateGlobalVariable(std::string name, u32 address, TypeNode type, Handle source,
                                                     Handle module, std::string& error) {
    if (!check(source, module, error)) return nullptr;
    const Handle h = next();
    auto it = globals_.emplace_hint(globals_.end(), h,
                                    make_symbol<GlobalVariable>(h, std::move(name), address, source, module));
    it->second.type = std::move(type);
    index(SymbolKind::GlobalVariable, it->second);
    return &it->second;
}

Label* SymbolDatabase::CreateLabel(std::string name, u32 address, Handle source, Handle module, std::string& error) {
    if (!check(source, module, error)) return nullptr;
    const Handle h = next();
    auto it = labels_.emplace_hint(labels_.end(), h, make_symbol<Label>(h, std::move(name), address, source, module));
    index(SymbolKind::Label, it->second);
    return &it->second;
}

DataType* SymbolDatabase::CreateDataType(std::string name, TypeNode type, Handle source, std::string& error) {
    if (!check(source, kNoHandle, error)) return nullptr;
    const Handle h = next();
    auto it = dataTypes_.emplace_hint(dataTypes_.end(), h,
                                      make_symbol<DataType>(h, std::move(name), kNoAddress, source, kNoHandle));
    it->second.type = std::move(type);
    index(SymbolKind::DataType, it->second);
    return &it->second;
}

Module* SymbolDatabase::CreateModule(std::string name, Handle source, std::string& error) {
    if (!check(source, kNoHandle, error)) return nullptr;
    const Handle h = next();
    auto it = modules_.emplace_hint(modules_.end(), h,
                                    make_symbol<Module>(h, std::move(name), kNoAddress, source, kNoHandle));
    index(SymbolKind::Module, it->second);
    return &it->second;
}

Function* SymbolDatabase::FunctionStartingAt(u32 address) {
    const auto it = functionsByAddress_.find(address);
    return it == functionsByAddress_.end() ? nullptr : &functions_.at(it->second);
}

const Function* SymbolDatabase::FunctionStartingAt(u32 address) const {
    return const_cast<SymbolDatabase*>(this)->FunctionStartingAt(address);
}

const Function* SymbolDatabase::FunctionOverlapping(u32 address) const {
    auto it = functionsByAddress_.upper_bound(address);
    // The nearest starts below the address; a few steps cover functions that nest or share a start.
    for (int steps = 0; steps < 16 && it != functionsByAddress_.begin(); ++steps) {
        --it;
        const Function& f = functions_.at(it->second);
        if (f.HasAddress() && address - f.address < f.size) return &f;
    }
    return nullptr;
}

const Label* SymbolDatabase::FirstLabelAt(u32 address) const {
    const Label* first = nullptr;
    auto [b, e] = labelsByAddress_.equal_range(address);
    for (auto it = b; it != e; ++it) {
        const Label& l = labels_.at(it->second);
        if (!l.junk && (!first || l.handle < first->handle)) first = &l;
    }
    return first;
}

std::optional<u32> SymbolDatabase::SymbolAddressByName(std::string_view name) const {
    std::optional<u32> found;
    SymbolKind best = SymbolKind::Module;
    auto [b, e] = byName_.equal_range(name);
    for (auto it = b; it != e; ++it) {
        const SymbolRef r = it->second;
        u32 address = kNoAddress;
        if (r.kind == SymbolKind::Function) address = functions_.at(r.handle).address;
        else if (r.kind == SymbolKind::GlobalVariable) address = globals_.at(r.handle).address;
        else if (r.kind == SymbolKind::Label) address = labels_.at(r.handle).address;
        if (address == kNoAddress) continue;
        if (!found || r.kind < best) {
            found = address;
            best = r.kind;
        }
    }
    return found;
}

std::vector<Handle> SymbolDatabase::ModulesNamed(std::string_view name) const {
    std::vector<Handle> out;
    auto [b, e] = byName_.equal_range(name);
    for (auto it = b; it != e; ++it)
        if (it->second.kind == SymbolKind::Module) out.push_back(it->second.handle);
    std::sort(out.begin(), out.end());
    return out;
}

template <typename Pred> void SymbolDatabase::destroy_where(Pred pred) {
    const auto sweep = [&](auto& map, SymbolKind kind) {
        for (auto it = map.begin(); it != map.end();) {
            if (pred(it->second)) {
                unindex(kind, it->second);
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep(functions_, SymbolKind::Function);
    sweep(globals_, SymbolKind::GlobalVariable);
    sweep(labels_, SymbolKind::Label);
    sweep(dataTypes_, SymbolKind::DataType);
    sweep(modules_, SymbolKind::Module);
}

void SymbolDatabase::DestroySymbolsFromSource(Handle source) {
    destroy_where([source](const Symbol& s) { return s.source == source; });
}

void SymbolDatabase::DestroyModule(Handle module) {
    // One counter numbers every kind of symbol, so only the module itself has its handle.
    destroy_where([module](const Symbol& s) { return s.module == module || s.handle == module; });
}

void SymbolDatabase::Clear() {
    *this = SymbolDatabase{};
}

namespace {
// The larger side's container is kept and the smaller one's nodes moved into it.
template <typename Container> void move_nodes(Container& to, Container& from) {
    if (to.size() < from.size()) to.swap(from);
    to.merge(from);
}
} // namespace

void SymbolDatabase::Merge(SymbolDatabase&& other) {
    // Sources of one name become one; everything else keeps its handle, and the map nodes move whole.
    std::unordered_map<Handle, Handle> sources;
    for (const auto& [h, s] : other.sources_) sources[h] = GetOrCreateSource(s.name);
    const auto move_all = [&](auto& from, auto& to) {
        for (auto& [h, s] : from) s.source = sources.at(s.source);
        move_nodes(to, from);
    };
    move_all(other.modules_, modules_);
    move_all(other.dataTypes_, dataTypes_);
    move_all(other.functions_, functions_);
    move_all(other.globals_, globals_);
    move_all(other.labels_, labels_);
    move_nodes(byName_, other.byName_);
    move_nodes(functionsByAddress_, other.functionsByAddress_);
    move_nodes(labelsByAddress_, other.labelsByAddress_);
    other.Clear();
}

size_t SymbolDatabase::SymbolCount() const {
    return functions_.size() + globals_.size() + labels_.size() + dataTypes_.size() + modules_.size();
}

} // namespace ccc
