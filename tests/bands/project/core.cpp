// Returns zero and does nothing else; it takes no input and touches no state.
int core_unit()
{
    return 0;
}
