// An empty C++ program: the start-up that vesk_check is timed against.
int main() { return 0; }
