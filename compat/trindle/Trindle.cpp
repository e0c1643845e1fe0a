// Stand-in for the maker's Trindle library: the program folder needs a
// Trindle.dll exporting Start and Stop. Both do nothing, so Stop is harmless
// however often it is called.

extern "C" __declspec(dllexport) void __cdecl Start() {}
extern "C" __declspec(dllexport) void __cdecl Stop() {}
