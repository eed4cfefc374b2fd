// network.h: parameter lists and the call entry points of the remote-call layer between sound servers.
// The show builds no list and makes no call; the entry points do nothing.
#pragma once

// One parameter: its own copy of Size bytes, in native byte order.
struct Parameter {
  Parameter* Next;
  int Size;
  int IsPtr;  // 1 for a block or string passed by address, 0 for a value
  char* Data;

  void Init(int _Size, int _IsPtr, const char* _Data);
  // Releases the rest of the list, then this node's copy, then the node itself.
  void Done();
};

// A list of parameters in the order they were added; it owns its nodes.
struct ParameterList {
  Parameter* Parms;

  void Init();
  void Clear();
  // Clear, then deletes the list itself (it must come from new).
  void Done();
  Parameter* AddBuffer(int Size, const char* Data);
  void AddString(const char* Str);
  void AddInteger(int no);
  void AddShortint(short no);
  void AddByte(char no);
  void AddBoolean(char no);
  void AddChar(char no);

 private:
  Parameter* Append(int Size, int IsPtr, const void* Data);
};

void CallRemoteProc(const char* Server, const char* Object, const char* ProcName, ParameterList* Parms);
ParameterList* CallRemoteFunc(const char* Server, const char* Object, const char* ProcName,
                              ParameterList* Parms);
void CallLocalProc(const char* Object, const char* ProcName, ParameterList* Parms);
ParameterList* CallLocalFunc(const char* Object, const char* ProcName, ParameterList* Parms);
