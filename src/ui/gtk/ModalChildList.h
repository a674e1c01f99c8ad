// The modal runs nested over one window (a child window, a system dialog),
// each with a way to end it. When the window ends, they end first, innermost
// first: their nested loops sit above the window's own loop on the stack, and
// that loop can only return once they have. Main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class ModalChildList {
public:
    // Returns a token for Remove.
    int Add(std::function<void()> end);
    void Remove(int token);
    // Ends every run still listed, the newest first, and forgets them.
    void EndAll();

private:
    std::vector<std::pair<int, std::function<void()>>> children_;
    int nextToken_ = 1;
};
