// The mapping type behind the program's JSON values: nlohmann's ordered_map,
// which keeps keys in the order they were added, with a hash index from key
// to position once a mapping holds kIndexedFrom keys. ordered_map alone
// walks its keys for every look-up and every added key, so building or
// reading a mapping of n keys took n² steps: an edited analysis file with
// 200,000 category keys did not load within minutes. Small mappings, which
// are nearly all, carry an empty index and are searched as before.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <nlohmann/ordered_map.hpp>

namespace kessalo {

// Keeps its pairs in insertion order in the vector inherited from ordered_map and, from 32 keys
// on, a hash table from key to vector position. Look-ups by key go through position_of; a single
// addition puts its pair at the back and then calls note_added, while erasing and the range and
// list constructors rebuild the index whole. The index is either empty or holds each distinct key
// with the position of its first pair, so code that changes the vector must bring it up to date.
// The methods hide those of the base without being virtual: a call through a Base reference would
// bypass the index.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedOrderedMap : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
  using Base = nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>;
  using typename Base::const_iterator;
  using typename Base::Container;
  using typename Base::iterator;
  using typename Base::key_compare;
  using typename Base::key_type;
  using typename Base::size_type;
  using typename Base::value_type;

  // Below this many keys a walk is as quick as hashing and costs no memory.
  static constexpr size_type kIndexedFrom = 32;

  // True for types that can be compared with a stored key, such as a string literal or
  // std::string_view. The templates guarded by it look such keys up without first building a Key.
  template <class KeyType>
  static constexpr bool usable =
      nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value;

  IndexedOrderedMap() = default;
  explicit IndexedOrderedMap(const Allocator& alloc) : Base(alloc) {}
  template <class It>
  IndexedOrderedMap(It first, It last, const Allocator& alloc = Allocator())
      : Base(first, last, alloc) {
    // The base has put the pairs straight into the vector, past note_added, so the index is made
    // here in one go.
    rebuild_index();
  }
  IndexedOrderedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
      : Base(init, alloc) {
    rebuild_index();
  }

  std::pair<iterator, bool> emplace(const key_type& key, T&& value) {
    return emplace_key(key, std::move(value));
  }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  std::pair<iterator, bool> emplace(KeyType&& key, T&& value) {
    return emplace_key(std::forward<KeyType>(key), std::move(value));
  }

  // A missing key is added at the end with an empty T. That T is built on each call and dropped
  // when the key exists.
  T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  T& operator[](KeyType&& key) {
    return emplace(std::forward<KeyType>(key), T{}).first->second;
  }
  // A const mapping cannot add the key, so a missing one throws std::out_of_range through at().
  const T& operator[](const key_type& key) const { return at(key); }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  const T& operator[](KeyType&& key) const {
    return at(std::forward<KeyType>(key));
  }

  T& at(const key_type& key) { return checked(find(key))->second; }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  T& at(KeyType&& key) {
    return checked(find(std::forward<KeyType>(key)))->second;
  }
  const T& at(const key_type& key) const { return checked(find(key))->second; }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  const T& at(KeyType&& key) const {
    return checked(find(std::forward<KeyType>(key)))->second;
  }

  size_type erase(const key_type& key) { return erase_key(key); }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  size_type erase(KeyType&& key) {
    return erase_key(key);
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  // Later pairs move down to close the gap: after erasing position 2 of 40, the pair from position
  // 3 stands at 2. As the rebuild walks all remaining keys of an indexed mapping, one call for a
  // range costs far less than a call per key.
  iterator erase(iterator first, iterator last) {
    const iterator next = Base::erase(first, last);
    const auto offset = std::distance(this->begin(), next);
    rebuild_index();  // the positions after the gap have moved
    return this->begin() + offset;
  }

  size_type count(const key_type& key) const { return position_of(key) != kNone ? 1 : 0; }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  size_type count(KeyType&& key) const {
    return position_of(key) != kNone ? 1 : 0;
  }

  iterator find(const key_type& key) { return iterator_at(position_of(key)); }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  iterator find(KeyType&& key) {
    return iterator_at(position_of(key));
  }
  const_iterator find(const key_type& key) const { return iterator_at(position_of(key)); }
  template <class KeyType, std::enable_if_t<usable<KeyType>, int> = 0>
  const_iterator find(KeyType&& key) const {
    return iterator_at(position_of(key));
  }

  // The key of a value_type is const and so gets copied; the value is moved, and only if the key
  // is new.
  std::pair<iterator, bool> insert(value_type&& value) {
    return emplace(value.first, std::move(value.second));
  }
  std::pair<iterator, bool> insert(const value_type& value) {
    if (const size_type at = position_of(value.first); at != kNone) {
      return {this->begin() + static_cast<std::ptrdiff_t>(at), false};
    }
    // The pair must be in the vector before note_added, which reads it from the back.
    Container::push_back(value);
    note_added();
    return {std::prev(this->end()), true};
  }
  template <class InputIt, class = typename Base::template require_input_iter<InputIt>>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

  void clear() noexcept {
    Container::clear();
    // Left filled, the index would go on returning positions that no longer exist.
    index_.clear();
  }

 private:
  // Together with std::equal_to<>, is_transparent lets the index be searched by a string_view,
  // without a temporary Key.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Index = std::unordered_map<Key, size_type, KeyHash, std::equal_to<>>;

  static constexpr size_type kNone = static_cast<size_type>(-1);

  // The position of `key`, or kNone. With duplicate keys (possible only
  // through the range constructor) the first one counts, as in a walk.
  template <class KeyType>
  size_type position_of(const KeyType& key) const {
    // An empty index means fewer than kIndexedFrom keys, so the walk below stays short. A filled
    // one knows every key, and a miss in it is final.
    if (!index_.empty()) {
      const auto found = index_.find(std::string_view(key));
      return found != index_.end() ? found->second : kNone;
    }
    for (size_type at = 0; at < this->size(); ++at) {
      if (this->begin()[static_cast<std::ptrdiff_t>(at)].first == key) return at;
    }
    return kNone;
  }

  iterator iterator_at(size_type at) {
    return at == kNone ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(at);
  }
  const_iterator iterator_at(size_type at) const {
    return at == kNone ? this->end() : this->begin() + static_cast<std::ptrdiff_t>(at);
  }

  template <class It>
  It checked(It found) const {
    if (found == this->end()) throw std::out_of_range("key not found");
    return found;
  }

  template <class KeyType>
  std::pair<iterator, bool> emplace_key(KeyType&& key, T&& value) {
    // An existing key keeps its value and place, and neither argument is moved from. The
    // forwarding comes after the look-up because it may empty `key`.
    if (const size_type at = position_of(key); at != kNone) return {iterator_at(at), false};
    Container::emplace_back(std::forward<KeyType>(key), std::move(value));
    note_added();
    return {std::prev(this->end()), true};
  }

  template <class KeyType>
  size_type erase_key(const KeyType& key) {
    const size_type at = position_of(key);
    if (at == kNone) return 0;
    erase(iterator_at(at));
    return 1;
  }

  // Called once the new pair is at the back. The 32nd key finds the index empty and has all 32
  // entered; the 33rd is entered alone, at position 32.
  void note_added() {
    if (!index_.empty()) {
      index_.try_emplace(this->back().first, this->size() - 1);
    } else if (this->size() >= kIndexedFrom) {
      rebuild_index();
    }
  }

  void rebuild_index() {
    index_.clear();
    // A mapping that shrinks from 32 keys to 31 ends here with an empty index and is walked again.
    if (this->size() < kIndexedFrom) return;
    index_.reserve(this->size());
    for (size_type at = 0; at < this->size(); ++at) {
      // try_emplace leaves an existing entry alone, so the first of several equal keys keeps its
      // position.
      index_.try_emplace(this->begin()[static_cast<std::ptrdiff_t>(at)].first, at);
    }
  }

  // Holds its own copies of the keys, and positions instead of iterators, which stay right when
  // the vector grows into new storage.
  Index index_;
};

}  // namespace kessalo
