/* A program with the run path $ORIGIN, needing the fake dependency: the
   loader looks for the fake in the subfolders of its own folder first. */
int main(void)
{
    return 0;
}
