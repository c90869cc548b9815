#pragma once
/// \file
/// TSet: a set of the members of an enumeration, stored as a bit set in which the member with
/// ordinal n is bit n (value 2^n), so sets convert to and from their stored numeric value.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace kx {

/// A set of members of the enumeration `E`, held as the bits of `Bits`: the member with ordinal n
/// is bit n. Sets are values: copy them, combine them with + (union), - (difference) and *
/// (intersection), and store them as Value().
template <typename E, typename Bits = std::uint8_t>
class TSet {
    static_assert(std::is_enum_v<E>, "TSet needs an enumeration");

public:
    /// The type of the stored value.
    using value_type = Bits;

    /// The empty set.
    constexpr TSet() noexcept = default;
    /// The set of the listed members.
    constexpr TSet(std::initializer_list<E> members) noexcept
    {
        for (E m : members)
            m_bits |= Bit(m);
    }
    /// The set whose stored value is `bits`.
    static constexpr TSet FromValue(Bits bits) noexcept
    {
        TSet s;
        s.m_bits = bits;
        return s;
    }

    /// Stored value: the sum of 2^ordinal over the members.
    constexpr Bits Value() const noexcept { return m_bits; }
    /// Whether `m` is in the set.
    constexpr bool Contains(E m) const noexcept { return (m_bits & Bit(m)) != 0; }
    /// Whether the set has no member.
    constexpr bool Empty() const noexcept { return m_bits == 0; }
    /// Adds `m` (no change when it is in already).
    constexpr void Include(E m) noexcept { m_bits = Bits(m_bits | Bit(m)); }
    /// Removes `m` (no change when it is not in).
    constexpr void Exclude(E m) noexcept { m_bits = Bits(m_bits & ~Bit(m)); }

    /// @{
    /// Union, difference and intersection with another set or a single member.
    constexpr TSet operator+(TSet o) const noexcept { return FromValue(Bits(m_bits | o.m_bits)); }
    constexpr TSet operator-(TSet o) const noexcept { return FromValue(Bits(m_bits & ~o.m_bits)); }
    constexpr TSet operator*(TSet o) const noexcept { return FromValue(Bits(m_bits & o.m_bits)); }
    constexpr TSet operator+(E m) const noexcept { return *this + TSet{m}; }
    constexpr TSet operator-(E m) const noexcept { return *this - TSet{m}; }
    /// @}
    /// @{
    /// Adds or removes another set's members or a single member in place.
    constexpr TSet &operator+=(TSet o) noexcept { return *this = *this + o; }
    constexpr TSet &operator-=(TSet o) noexcept { return *this = *this - o; }
    constexpr TSet &operator+=(E m) noexcept { Include(m); return *this; }
    constexpr TSet &operator-=(E m) noexcept { Exclude(m); return *this; }
    /// @}
    /// Whether both sets have the same members.
    constexpr bool operator==(const TSet &) const noexcept = default;

private:
    static constexpr Bits Bit(E m) noexcept { return Bits(Bits(1) << static_cast<unsigned>(m)); }
    Bits m_bits = 0;
};

/// Adds a member to a set for as long as the guard lives (removed again on every exit).
template <typename Set, typename E>
class TSetMemberGuard {
public:
    /// Adds `member` to `set`.
    TSetMemberGuard(Set &set, E member) : m_set(set), m_member(member) { m_set.Include(member); }
    ~TSetMemberGuard() { m_set.Exclude(m_member); }
    TSetMemberGuard(const TSetMemberGuard &) = delete;
    TSetMemberGuard &operator=(const TSetMemberGuard &) = delete;

private:
    Set &m_set;
    E m_member;
};

} // namespace kx
