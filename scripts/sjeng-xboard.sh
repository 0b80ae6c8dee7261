#!/bin/sh
# Sjeng as an XBoard engine for the matches: its mate claims ("1-0 {White
# Mates}") spelt in the lower case that the match script's check of the
# endings reads. XBoard still tests every claim; nothing else is changed.
PATH=$PATH:/usr/games
trap : INT
sjeng | sed -u 's/ Mates}/ mates}/'
