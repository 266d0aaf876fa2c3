// A guest object with the C++ names a game carries: namespaces, overloads, templates, classes with
// virtual functions and operators.
namespace game {

struct Vec {
    int x, y;
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y}; }
};

int length(const Vec& v) { return v.x + v.y; }
int length(int a, int b) { return a + b; }

template <typename T> T twice(T v) { return v + v; }
template int twice<int>(int);
template long twice<long>(long);
template Vec twice<Vec>(Vec);

class Actor {
public:
    virtual ~Actor() {}
    virtual void update(int frame) { frames += frame; }
    static Actor* spawn(const char* name, unsigned flags);
    int frames = 0;
};

Actor* Actor::spawn(const char*, unsigned) { return nullptr; }

namespace {
int hidden(int x) { return x * 3; }
} // namespace

int use_hidden(int x) { return hidden(x) + 1; }

} // namespace game

extern "C" int plain_c_function(int a) { return a - 1; }

int counter = 5;
