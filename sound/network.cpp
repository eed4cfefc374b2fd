// network.cpp: parameter lists and the (empty) call entry points of the remote-call layer.
#include "sound/network.h"

#include <cstring>

void Parameter::Init(int _Size, int _IsPtr, const char* _Data) {
  // A negative size is stored as 0, so the allocation and the copy below agree with Size.
  Size = _Size < 0 ? 0 : _Size;
  IsPtr = _IsPtr;
  Data = new char[size_t(Size)];
  // With size 0 the source pointer is not read, so it may be null.
  if (Size > 0) std::memcpy(Data, _Data, size_t(Size));
  Next = nullptr;
}

// Call this on the head node only: an earlier node would keep a Next pointing at freed memory.
void Parameter::Done() {
  // The rest of the list goes first, walked instead of recursed through, then this node.
  Parameter* node = Next;
  while (node) {
    Parameter* next = node->Next;
    delete[] node->Data;
    delete node;
    node = next;
  }
  delete[] Data;
  delete this;
}

void ParameterList::Init() { Parms = nullptr; }

void ParameterList::Clear() {
  if (!Parms) return;
  Parms->Done();
  // Nulling the head leaves an empty list that can be filled or cleared again.
  Parms = nullptr;
}

void ParameterList::Done() {
  Clear();
  delete this;
}

Parameter* ParameterList::Append(int Size, int IsPtr, const void* Data) {
  Parameter* node = new Parameter;
  node->Init(Size, IsPtr, static_cast<const char*>(Data));
  if (!Parms) {
    Parms = node;
  } else {
    // Walking to the tail keeps insertion order, at a cost that grows with the list.
    Parameter* last = Parms;
    while (last->Next) last = last->Next;
    last->Next = node;
  }
  return node;
}

Parameter* ParameterList::AddBuffer(int Size, const char* Data) { return Append(Size, 1, Data); }
// The terminating zero is counted and copied, so "abc" gives Size 4.
void ParameterList::AddString(const char* Str) { Append(int(std::strlen(Str) + 1), 1, Str); }
void ParameterList::AddInteger(int no) { Append(sizeof no, 0, &no); }
void ParameterList::AddShortint(short no) { Append(sizeof no, 0, &no); }
void ParameterList::AddByte(char no) { Append(sizeof no, 0, &no); }
void ParameterList::AddBoolean(char no) { Append(sizeof no, 0, &no); }
void ParameterList::AddChar(char no) { Append(sizeof no, 0, &no); }

void CallRemoteProc(const char*, const char*, const char*, ParameterList*) {}
// The result is null whatever is passed, and the argument list stays the caller's to release.
ParameterList* CallRemoteFunc(const char*, const char*, const char*, ParameterList*) { return nullptr; }
void CallLocalProc(const char*, const char*, ParameterList*) {}
ParameterList* CallLocalFunc(const char*, const char*, ParameterList*) { return nullptr; }
