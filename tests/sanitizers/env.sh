# Sourced before running anything built with TOLVANI_SANITIZE or TOLVANI_FUZZ: every finding
# ends the process with an error, and only the system libraries' own leaks are suppressed.
sanitizer_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The PAM tests preload pam_wrapper ahead of the sanitizer's runtime, which only intercepts
# calls of PAM, not of memory, so the order does not matter; and pam_wrapper must load libpam
# without RTLD_DEEPBIND, which the sanitizers cannot work with (pam_wrapper reads the switch
# under uid_wrapper's name).
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$sanitizer_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export UID_WRAPPER_DISABLE_DEEPBIND=1
unset sanitizer_dir
