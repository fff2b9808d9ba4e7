#include "core/db/DataHolders.h"

#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace soramiru::dataholders {

namespace {

struct Registry {
    std::mutex mutex;
    int next = 0;
    std::map<int, Holder> holders;
};

// Never destroyed: holders kept in statics unregister at exit, in any order.
Registry &registry()
{
    static Registry *const r = new Registry;
    return *r;
}

// Copied out so that a callback may register or unregister without deadlock.
std::vector<Holder> holders()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    std::vector<Holder> out;
    for (const auto &[id, h] : r.holders)
        out.push_back(h);
    return out;
}

}  // namespace

Registration::Registration(Holder holder)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    id_ = ++r.next;
    r.holders.emplace(id_, std::move(holder));
}

Registration::~Registration()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.holders.erase(id_);
}

Replacement::Replacement()
{
    for (const Holder &h : holders())
        if (h.release)
            h.release();
}

Replacement::~Replacement()
{
    // A holder that cannot start again here reads the data when next used.
    for (const Holder &h : holders())
        if (h.replaced) {
            try {
                h.replaced(usable_);
            } catch (const std::exception &) {
            }
        }
}

}  // namespace soramiru::dataholders
