/* Compiled by the cross compiler and called by the test programs. */
int sum_to(int n)
{
    int s = 0;
    for (int i = 1; i <= n; ++i)
        s += i;
    return s;
}
