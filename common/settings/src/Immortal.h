// Storage for an engine that must outlive every static destructor that might
// still save a setting: constructed on first use, never destroyed.
#pragma once

#include <new>

template <class T>
class Immortal {
public:
    Immortal() { ::new (static_cast<void*>(storage_)) T(); }
    T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() { return &**this; }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};
