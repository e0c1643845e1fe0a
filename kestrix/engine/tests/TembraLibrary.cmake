# The Tembra adapter tests drive the stand-in tembra32.dll in the program folder.
add_dependencies(kestrix_engine_TembraLibraryTests tembra32)
