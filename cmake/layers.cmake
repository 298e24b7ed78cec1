# The subsystems in layer order and the folders each may include and link.
#
# A subsystem uses only what lies below it: core <- lang <- data <- db <-
# transfer; ui uses core, lang, data and db; records and output use ui and
# db; shell wires everything. platform uses nothing of ours and is used by
# core (message boxes, processes), ui, output and shell. Calls that go the
# other way are services an upper layer installs (see shell/wiring.cpp).
#
# MQ_LAYERS lists the subsystems lowest first; MQ_USES_<name> the folders
# its sources may include; MQ_LINKS_<name> the outside libraries it links.
# A folder that does not exist yet is skipped until it has sources.

set(MQ_LAYERS platform core lang data db transfer ui records output shell)

set(MQ_USES_platform "")
set(MQ_USES_core platform)
set(MQ_USES_lang core)
set(MQ_USES_data core lang)
set(MQ_USES_db core lang data)
set(MQ_USES_transfer core lang data db)
set(MQ_USES_ui platform core lang data db)
set(MQ_USES_records core lang data db ui)
set(MQ_USES_output platform core lang data db ui)
set(MQ_USES_shell platform core lang data db transfer ui records output)

set(MQ_LINKS_platform PkgConfig::NCURSES Threads::Threads)
set(MQ_LINKS_db PostgreSQL::PostgreSQL)
set(MQ_LINKS_output ${HPDF_LIBRARY} PNG::PNG ZLIB::ZLIB)
