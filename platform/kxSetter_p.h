#pragma once
// For the platform's own sources: a property writer that stores a changed value and tells the
// object's viewers through its Changed().

/// Defines `void Class::Setter(Type value)`: nothing when the value is the current one, else the
/// field takes it and Changed() runs.
#define KX_CHANGING_SETTER(Class, Setter, Field, Type) \
    void Class::Setter(Type value)                     \
    {                                                  \
        if (Field == value)                            \
            return;                                    \
        Field = value;                                 \
        Changed();                                     \
    }
