// A small library for the dynamic-library tests: plain exported functions,
// resolved by name at run time.

extern "C" __declspec(dllexport) int MektoTestAnswer()
{
    return 42;
}

extern "C" __declspec(dllexport) int MektoTestAdd(int a, int b)
{
    return a + b;
}
