#pragma once
// Work of this program that keeps the data database open besides the main
// connection (a read on a connection of its own in another thread). A
// restore asks each to let go before it replaces the data's files (Windows
// renames no file that is open) and tells each afterwards that the data
// changed, so nothing goes on describing the data from before.
//
// The registry lives in core so that the restore need not know who holds
// the data; holders register from their own layer.

#include <functional>

namespace soramiru::dataholders {

struct Holder {
    // Stops and closes every connection to the data; returns once they are closed.
    std::function<void()> release;
    // The data's files were swapped (or the swap was undone). usable: the
    // data may be opened again; false after a swap that could be neither
    // finished nor undone, when nothing may open it before the next start.
    std::function<void(bool usable)> replaced;
};

// Registered for as long as it lives.
class Registration {
public:
    explicit Registration(Holder holder);
    ~Registration();
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;

private:
    int id_;
};

// For as long as it lives every holder has let go of the data; at its end
// each is told the data was replaced.
class Replacement {
public:
    Replacement();
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;
    // The data could not be left whole: the holders must not open it again.
    void markUnusable() { usable_ = false; }

private:
    bool usable_ = true;
};

}  // namespace soramiru::dataholders
