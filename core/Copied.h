#pragma once

#include <type_traits>

namespace quillfen {

// A copy of a value as a temporary, for `co_return` of anything that outlives the coroutine (a
// member, a cached element, what a reference or pointer names). QCoro's task promise takes the
// returned expression by forwarding reference and moves from it even when it is an lvalue, so
// `co_return m_cached;` would hand the task the cached value and leave the cache empty;
// `co_return copied(m_cached);` leaves it in place. tests/buildsystem's coroutine check asks for it.
template <typename T> std::remove_cvref_t<T> copied(const T& value)
{
    return value;
}

} // namespace quillfen
