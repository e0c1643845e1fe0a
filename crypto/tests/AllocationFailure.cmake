# Test programs that make large allocations fail on purpose.
target_link_libraries(crypto_CryptorLeaStreamTests PRIVATE mekto_allocation_failure)
