#pragma once

namespace kv {

// Lets screen readers read the traffic monitor's table as a table of cells
// (an item view of its own is otherwise a plain widget to them). Called by
// the view; installs the interface once.
void installTrafficViewAccessibility();

} // namespace kv
